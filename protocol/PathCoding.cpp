#include "PathCoding.h"

#include <quibo/TextCoding.h>
#include <quibo/Utf16.h>

namespace {
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    for (auto pos = text.find(from); pos != std::string_view::npos; pos = text.find(from)) {
        result.append(text.substr(0, pos)).append(to);
        text.remove_prefix(pos + from.size());
    }
    return result.append(text);
}
}  // namespace

std::string qbDecodePath(std::string_view path)
{
    return ReplaceAll(ReplaceAll(ReplaceAll(path, "%7B", "{"), "%7D", "}"), "%22", "\"");
}

std::string qbEscape(std::string_view text)
{
    std::string result;
    for (char16_t unit : Utf8ToUtf16(text)) {
        const bool plain = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
        if (plain) {
            result += static_cast<char>(unit);
        } else if (unit > 255 || unit == u'"' || unit == u'{' || unit == u'}') {
            result += "%u";
            AppendHexDigits(result, unit, 4);
        } else {
            AppendPercentEscape(result, static_cast<unsigned char>(unit));
        }
    }
    return result;
}

std::string qbScriptStringContent(std::string_view text)
{
    // JSON first, so a quote or backslash stays part of the value; then the
    // JSON text as the content of a single-quoted script string, in ASCII
    // so the page's own coding cannot matter.
    return ScriptEscaped(ScriptEscaped(text), {.AsciiOnly = true, .AlsoEscape = "'>&\x7F"});
}
