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
// A plus sign travels as itself, and "[&&&]" stands for one.
constexpr std::string_view PlusMarker = "[&&&]";
}  // namespace

std::string qbEncodeReply(std::string_view text)
{
    std::string result;
    result.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[' && text.compare(i, PlusMarker.size(), PlusMarker) == 0) {
            result += '+';
            i += PlusMarker.size() - 1;
        } else if (c == '+' || Kept(static_cast<unsigned char>(c))) {
            result += c;
        } else {
            AppendPercentEscape(result, static_cast<unsigned char>(c));
        }
    }
    return result;
}

namespace {
// What one byte of a JSON string's content becomes on the wire: its JSON
// escape, percent-encoded as qbEncodeReply would. Bytes from 0x80 on are
// taken for valid UTF-8, which JSON leaves as it is.
struct TWireTable {
    struct TEntry {
        char Text[8];  // the longest: a control character's "%5Cu001f"
        std::uint8_t Size;
    } Of[256];
    TWireTable()
    {
        for (int c = 0; c < 256; ++c) {
            std::string escaped;
            switch (c) {
            case '"': escaped = "\\\""; break;
            case '\\': escaped = "\\\\"; break;
            case '\b': escaped = "\\b"; break;
            case '\t': escaped = "\\t"; break;
            case '\n': escaped = "\\n"; break;
            case '\f': escaped = "\\f"; break;
            case '\r': escaped = "\\r"; break;
            default:
                if (c < 0x20) {
                    static constexpr char Hex[] = "0123456789abcdef";
                    escaped = std::string("\\u00") + Hex[c >> 4] + Hex[c & 15];
                } else {
                    escaped = std::string(1, static_cast<char>(c));
                }
            }
            const std::string wire = qbEncodeReply(escaped);
            Of[c].Size = static_cast<std::uint8_t>(wire.copy(Of[c].Text, sizeof Of[c].Text));
        }
    }
};
}  // namespace

std::string qbEncodedReply(std::string_view kind, std::string_view payload, std::uint64_t number)
{
    // Text that is no valid UTF-8 goes the long way, whose JSON writer
    // replaces what it cannot read.
    if (!IsValidUtf8(payload)) return qbEncodeReply(qbReplyJson(kind, payload, number));
    static const TWireTable table;
    const std::string tail = qbReplyJson(kind, "", number);  // {"m":kind,"o":""...}
    const std::size_t open = tail.find(R"("o":")") + 5;
    std::string wire = qbEncodeReply(tail.substr(0, open));
    // Page text grows by about half to twice its size.
    wire.reserve(wire.size() + 2 * payload.size() + 32);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (c == '[' && payload.compare(i, PlusMarker.size(), PlusMarker) == 0) {
            wire += '+';
            i += PlusMarker.size() - 1;
        } else {
            const auto& entry = table.Of[static_cast<unsigned char>(c)];
            wire.append(entry.Text, entry.Size);
        }
    }
    wire.append(qbEncodeReply(std::string_view(tail).substr(open)));
    return wire;
}

std::string qbDecodeReply(std::string_view text)
{
    return UrlDecode(text);
}

namespace {
void SendEncoded(TRequestContext& request, std::string encoded)
{
    if (request.Server.Tracing()) request.Server.AddTrace(qbDecodeReply(encoded));
    request.Connection.Answer(request.Flags, 200, "text/html", std::move(encoded));
    request.Connection.AllowCompression();
}
}  // namespace

void SendReply(TRequestContext& request, const std::string& replyJson)
{
    SendEncoded(request, qbEncodeReply(replyJson));
}

void SendReply(TRequestContext& request, TMessageReply kind, std::string_view payload, std::uint64_t number)
{
    SendEncoded(request, qbEncodedReply(qbMessageReplyName(kind), payload, number));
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
