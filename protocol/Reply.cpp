#include "Reply.h"

#include <quibo/SysUtils.h>
#include <quibo/TextCoding.h>

#include "JsonUtil.h"
#include "RequestContext.h"

namespace {
// What travels as itself; the blank too, which the page reads back.
bool Kept(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
    case '!': case '$': case '\'': case '(': case ')': case '*': case '-': case '.': case '@': case '_': case ' ': return true;
    default: return false;
    }
}
}  // namespace

std::string qbEncodeReply(std::string_view text)
{
    // A plus sign is parked as "[&&&]" while blanks become plus signs and
    // back, then restored from the escaped marker.
    static constexpr std::string_view Marker = "%5B%26%26%26%5D";
    std::string result;
    result.reserve(text.size() * 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '+') result += Marker;
        else if (Kept(byte)) result += c;
        else AppendPercentEscape(result, byte);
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
    return UrlDecode(text);
}

void SendReply(TRequestContext& request, const std::string& replyJson)
{
    const std::string encoded = qbEncodeReply(replyJson);
    request.Connection.Answer(request.Flags, 200, "text/html", encoded);
    request.Connection.AllowCompression();
    if (request.Server.Tracing()) request.Server.AddTrace(qbDecodeReply(encoded));
}

void SendReply(TRequestContext& request, TMessageReply kind, std::string_view payload, std::uint64_t number)
{
    SendReply(request, qbReplyJson(qbMessageReplyName(kind), payload, number));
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

std::string qbReplyJson(std::string_view kind, std::string_view payload, std::uint64_t number)
{
    TJson reply = TJson::object();
    reply["m"] = kind;
    reply["o"] = payload;
    if (number) reply["n"] = number;
    return qbJsonText(reply);
}
