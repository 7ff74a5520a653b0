#include "Reply.h"

#include "JsonUtil.h"
#include "RequestContext.h"

namespace {
bool Safe(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
    case '!': case '$': case '\'': case '(': case ')': case '*': case '-': case '.': case '@': case '_': return true;
    default: return false;
    }
}

int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string qbEncodeReply(std::string_view text)
{
    // A plus sign is parked as "[&&&]" while blanks become plus signs and
    // back, then restored from the escaped marker.
    static constexpr std::string_view Marker = "%5B%26%26%26%5D";
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 2);
    const auto put = [&](unsigned char c) {
        if (Safe(c) || c == ' ') {
            result += static_cast<char>(c);
        } else {
            const char escape[3] = {'%', Digits[c >> 4], Digits[c & 15]};
            result.append(escape, 3);
        }
    };
    for (char c : text) {
        if (c == '+') {
            for (char m : std::string_view("[&&&]")) put(static_cast<unsigned char>(m));
        } else {
            put(static_cast<unsigned char>(c));
        }
    }
    std::string restored;
    restored.reserve(result.size());
    for (std::size_t pos = 0; pos < result.size();) {
        if (result.compare(pos, Marker.size(), Marker) == 0) {
            restored += '+';
            pos += Marker.size();
        } else {
            restored += result[pos++];
        }
    }
    return restored;
}

std::string qbDecodeReply(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            result += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            result += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

void SendReply(TRequestContext& request, const std::string& replyJson)
{
    const std::string encoded = qbEncodeReply(replyJson);
    request.Connection.Answer(request.Flags, 200, "text/html", encoded);
    if (request.Server.Tracing()) request.Server.AddTrace(qbDecodeReply(encoded));
}

void SendReply(TRequestContext& request, TMessageReply kind, std::string_view payload)
{
    SendReply(request, qbReplyJson(qbMessageReplyName(kind), payload));
    request.Reply = kind;
}

void qbSendOk(TRequestContext& request)
{
    SendReply(request, R"({"m":"ok"})");
    request.Reply = TMessageReply::Ok;
}

void qbAnswerGone(TRequestContext& request)
{
    request.Reply = TMessageReply::Gone;
    request.Connection.Answer(request.Flags, 404, "text/plain", "This page's form is gone.\n",
                              {{"X-Quibo-Session", "gone"}});
}

std::string qbReplyJson(std::string_view kind, std::string_view payload)
{
    TJson reply = TJson::object();
    reply["m"] = kind;
    reply["o"] = payload;
    return qbJsonText(reply);
}
