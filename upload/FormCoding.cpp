#include "FormCoding.h"

#include <array>
#include <cstdint>

#include <quibo/SysUtils.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
std::size_t ValidSequence(std::string_view text, std::size_t i, char32_t* code = nullptr)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t length = 0;
    char32_t c = 0, minimum = 0;
    if (b0 < 0x80) {
        if (code) *code = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    if (code) *code = c;
    return length;
}


char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// HTML 4 Latin-1 entity names, code 160 first.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

}  // namespace

std::string qbAnsiToText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = ValidSequence(bytes, i);
        if (length == 0) {
            text += kReplacement;
            ++i;
        } else {
            text.append(bytes.substr(i, length));
            i += length;
        }
    }
    return text;
}

std::string qbUrlDecodeText(std::string_view text)
{
    return qbAnsiToText(UrlDecode(text));
}

std::string qbExtractFormField(std::string_view formText, std::string_view name)
{
    std::size_t start = 0;
    while (start <= formText.size()) {
        std::size_t end = formText.find('&', start);
        if (end == std::string_view::npos) end = formText.size();
        const std::string_view field = formText.substr(start, end - start);
        const std::size_t equals = field.find('=');
        const std::string_view fieldName = field.substr(0, equals);
        bool same = fieldName.size() == name.size();
        for (std::size_t k = 0; same && k < name.size(); ++k) same = Lower(fieldName[k]) == Lower(name[k]);
        if (same) return equals == std::string_view::npos ? std::string() : qbUrlDecodeText(field.substr(equals + 1));
        start = end + 1;
    }
    return {};
}

std::string qbTextToHtml(std::string_view text)
{
    std::string html;
    html.reserve(text.size() + text.size() / 8);
    bool afterBlank = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = ValidSequence(text, i, &c);
        const std::string_view character = length ? text.substr(i, length) : kReplacement;
        if (length == 0) c = 0xFFFD;
        i += length ? length : 1;
        const bool blank = c == ' ';
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&#34;"; break;
        case '\'': html += "&#39;"; break;
        case '\t': html += "&nbsp;"; break;
        case '\n': html += "\n<BR>"; break;
        case ' ': html += afterBlank ? "&nbsp;" : " "; break;
        default:
            if (c >= 160 && c <= 255) {
                html += '&';
                html += kLatin1Names[c - 160];
                html += ';';
            } else if (c > 255) {
                html += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ';';
            } else {
                html += character;
            }
        }
        afterBlank = blank;
    }
    return html;
}
