#include "HttpConnection.h"
#include "HeaderText.h"

#include <stdexcept>
#include <string_view>

const char* HttpReasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Unimplemented";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Error";
    }
}

std::string HttpStatusPage(int statusCode)
{
    std::string title = std::to_string(statusCode) + " " + HttpReasonPhrase(statusCode);
    const char* text = "The request could not be served.";
    switch (statusCode) {
    case 400: text = "The request could not be understood."; break;
    case 401: text = "Access to this document requires authorization."; break;
    case 403: text = "Access to this document is not allowed."; break;
    case 404: text = "The requested document was not found on this server."; break;
    case 411: text = "A body must announce its length."; break;
    case 431: text = "The request header is too large."; break;
    case 500: text = "The server failed while serving this request."; break;
    case 501: text = "This method is not implemented by the server."; break;
    case 503: text = "The server is busy; try again shortly."; break;
    case 507: text = "The server has no room to store this."; break;
    default: break;
    }
    return "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD><BODY><H1>" + title + "</H1><P>" + text +
           "</P></BODY></HTML>";
}

void THttpConnection::AnswerString(THttpGetFlag& flags, const std::string& status,
                                   const std::string& contentType, const std::string& header,
                                   const std::string& body)
{
    AnswerString(status, contentType, header, body);
    flags = THttpGetFlag::hgWillSendMySelf;
}

void THttpConnection::AnswerString(const std::string& status, const std::string& contentType,
                                   const std::string& header, const std::string& body)
{
    TAnswer answer;
    std::string_view st = TrimHeaderText(status);
    if (st.empty()) {
        answer.Status = 200;
        answer.Reason = "OK";
    } else {
        // "404 Not Found": three digits, then the reason phrase.
        if (st.size() < 3 || st[0] < '1' || st[0] > '9' || st[1] < '0' || st[1] > '9' || st[2] < '0' ||
            st[2] > '9' || (st.size() > 3 && st[3] != ' '))
            throw std::invalid_argument("bad HTTP status text: " + status);
        answer.Status = unsigned((st[0] - '0') * 100 + (st[1] - '0') * 10 + (st[2] - '0'));
        answer.Reason = std::string(TrimHeaderText(st.substr(3)));
    }
    answer.ContentType = contentType.empty() ? "text/html" : contentType;

    std::string_view rest = header;
    while (!rest.empty()) {
        std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        line = TrimHeaderText(line);
        std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos || colon == 0)
            continue;
        std::string_view name = TrimHeaderText(line.substr(0, colon));
        // The listener owns the framing of the answer.
        if (IEquals(name, "Content-Length") || IEquals(name, "Transfer-Encoding") ||
            IEquals(name, "Connection"))
            continue;
        if (IEquals(name, "Content-Type")) {
            answer.ContentType = std::string(TrimHeaderText(line.substr(colon + 1)));
            continue;
        }
        answer.Fields.emplace_back(std::string(name), std::string(TrimHeaderText(line.substr(colon + 1))));
    }
    answer.Body = body;
    answer.Set = true;
    FAnswer = std::move(answer);
}

void THttpConnection::AnswerPage(THttpGetFlag& flags, int statusCode)
{
    AnswerPage(statusCode);
    flags = THttpGetFlag::hgWillSendMySelf;
}

void THttpConnection::AnswerPage(int statusCode)
{
    if (statusCode < 100 || statusCode > 999)
        statusCode = 500;
    AnswerString(std::to_string(statusCode) + " " + HttpReasonPhrase(statusCode), "text/html", "",
                 HttpStatusPage(statusCode));
}

void THttpConnection::ResetRequest()
{
    Method.clear();
    Path.clear();
    Params.clear();
    Version.clear();
    RequestHeader.clear();
    RequestContentLength = 0;
    RequestContentType.clear();
    FDataLen = 0;
    LogNote.clear();
    FAnswer = TAnswer();
    FDocument = TDocLookup();
}
