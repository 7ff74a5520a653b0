/*
 * Names HTTP versions and gives reason phrases and small HTML pages for statuses. It also holds
 * the answer methods of THttpConnection, which check the answer, store it in FAnswer and mark the
 * request answered. The overloads that take a flag do the same, then set the flag so the caller's
 * flow knows the handler answered itself. ResetRequest clears the request's fields, body length,
 * sink, log note, answer and document lookup between requests on one connection.
 */
#include "HttpConnection.h"
#include "HeaderText.h"

#include <quibo/TextCoding.h>

#include <stdexcept>

// Only 0.9, 1.0 and 1.1 have a name; qbFileHead answers a null as 1.1.
const char* HttpVersionText(unsigned version)
{
    switch (version) {
    case 11: return "HTTP/1.1";
    case 10: return "HTTP/1.0";
    case 9: return "HTTP/0.9";
    default: return nullptr;
    }
}

// A code not listed gets the generic phrase, so 418 gives the title "418 Error".
const char* HttpReasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Unimplemented";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Error";
    }
}

// The title serves as both TITLE and H1, and a code without a sentence of its own keeps the
// default text.
std::string HttpStatusPage(int statusCode)
{
    std::string title = std::to_string(statusCode) + " " + HttpReasonPhrase(statusCode);
    const char* text = "The request could not be served.";
    switch (statusCode) {
    case 400: text = "The request could not be understood."; break;
    case 401: text = "Access to this document requires authorization."; break;
    case 403: text = "Access to this document is not allowed."; break;
    case 404: text = "The requested document was not found on this server."; break;
    case 405: text = "This method is not allowed here."; break;
    case 411: text = "A body must announce its length."; break;
    case 416: text = "The requested range lies past the end of the document."; break;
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

void THttpConnection::Answer(THttpGetFlag& flags, unsigned status, std::string contentType, std::string body,
                             THttpFields fields)
{
    Answer(status, std::move(contentType), std::move(body), std::move(fields));
    flags = THttpGetFlag::hgWillSendMySelf;
}

void THttpConnection::Answer(unsigned status, std::string contentType, std::string body, THttpFields fields)
{
    // The status must have three digits. A bad value throws before anything is stored, so any
    // earlier answer stays in place.
    if (status < 100 || status > 999)
        throw std::invalid_argument("bad HTTP status: " + std::to_string(status));
    // Framing fields are refused because the listener writes them itself. SameText ignores letter
    // case, so "content-length" is caught too.
    for (const auto& field : fields)
        if (SameText(field.Name, "Content-Length") || SameText(field.Name, "Transfer-Encoding") ||
            SameText(field.Name, "Connection") || SameText(field.Name, "Content-Type"))
            throw std::invalid_argument("the listener frames the answer: " + field.Name);
    FAnswer.Status = status;
    FAnswer.ContentType = std::move(contentType);
    FAnswer.Fields = std::move(fields);
    FAnswer.Body = std::move(body);
    // Each new answer starts as not compressible. AllowCompression must therefore be called after
    // Answer, or this line undoes it.
    FAnswer.Compressible = false;
    FAnswered = true;
}

void THttpConnection::AnswerPage(THttpGetFlag& flags, int statusCode)
{
    AnswerPage(statusCode);
    flags = THttpGetFlag::hgWillSendMySelf;
}

void THttpConnection::AnswerPage(int statusCode)
{
    // A code out of range becomes 500 instead of throwing, so this overload still produces a page.
    if (statusCode < 100 || statusCode > 999)
        statusCode = 500;
    Answer(unsigned(statusCode), "text/html; charset=utf-8", HttpStatusPage(statusCode));
}

void THttpConnection::ResetRequest()
{
    Method.clear();
    Path.clear();
    Params.clear();
    Version.clear();
    RequestFields.clear();
    RequestContentLength = 0;
    RequestContentType.clear();
    FDataLen = 0;
    // Dropping BodySink here ends any sink left from the previous request.
    BodySink.reset();
    LogNote.clear();
    FAnswered = false;
    FAnswer = THttpAnswer();
    FDocument.reset();
}

const TDocLookup& THttpConnection::Document() const
{
    // A connection with no lookup gets an empty static TDocLookup, so callers receive a reference
    // and never check for null.
    static const TDocLookup none;
    return FDocument ? *FDocument : none;
}
