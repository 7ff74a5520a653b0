#include "PathCoding.h"

#include <cstdio>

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
    char escape[8];
    for (char16_t unit : Utf8ToUtf16(text)) {
        const bool plain = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
        if (plain) {
            result += static_cast<char>(unit);
            continue;
        }
        if (unit > 255 || unit == u'"' || unit == u'{' || unit == u'}')
            std::snprintf(escape, sizeof escape, "%%u%04X", static_cast<unsigned>(unit));
        else std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned>(unit));
        result += escape;
    }
    return result;
}

std::string qbScriptStringContent(std::string_view text)
{
    std::string result;
    char escape[8];
    for (char16_t unit : Utf8ToUtf16(text)) {
        switch (unit) {
        // JSON first: a quote or backslash stays part of the value.
        case u'"': result += "\\\\\\x22"; continue;
        case u'\\': result += "\\\\\\\\"; continue;
        default: break;
        }
        const bool safe = unit >= 0x20 && unit < 0x7F && unit != u'\'' && unit != u'<' && unit != u'>' && unit != u'&';
        if (safe) {
            result += static_cast<char>(unit);
            continue;
        }
        // As a script escape the character is part of the string's value, so
        // a JSON parser sees it as it was.
        if (unit < 0x20) std::snprintf(escape, sizeof escape, "\\\\u%04X", static_cast<unsigned>(unit));
        else std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
        result += escape;
    }
    return result;
}
