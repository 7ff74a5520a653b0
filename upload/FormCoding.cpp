/*
 * Turns posted bytes into UTF-8 text, picks one field out of a urlencoded form and escapes text
 * for the HTML answer pages. qbAnsiToText and qbTextToHtml both walk their input with
 * DecodeUtf8Char and treat a returned length of zero as one invalid byte. qbUrlDecodeText passes
 * the bytes from UrlDecode through qbAnsiToText, and qbExtractFormField decodes only the value of
 * the field it picks.
 */
#include "FormCoding.h"

#include <array>
#include <cstdint>

#include <quibo/SysUtils.h>
#include <quibo/TextCoding.h>

namespace {

// Written once for each byte that begins no valid UTF-8 sequence; qbTextToHtml pairs it with code
// 0xFFFD.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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
    // The reserve covers only the all-valid case, since an invalid byte grows to the three bytes
    // of kReplacement.
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // Each byte of a broken sequence is replaced on its own, and the byte after it is examined
        // afresh, so a valid character right after a bad byte survives.
        const std::size_t length = DecodeUtf8Char(bytes, i).Length;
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
    // The <= lets the empty field after a trailing '&', or an empty formText, be examined once;
    // start then passes the end and the loop stops.
    while (start <= formText.size()) {
        std::size_t end = formText.find('&', start);
        if (end == std::string_view::npos) end = formText.size();
        const std::string_view field = formText.substr(start, end - start);
        const std::size_t equals = field.find('=');
        // A field without '=' is all name, and if it matches, its value is empty. Names are
        // compared raw, before any decoding, so "First%4Eame" never matches "FirstName".
        const std::string_view fieldName = field.substr(0, equals);
        // The first match wins: for "LastName=Lee&FirstName=Bob&firstname=Eve" and name
        // "FirstName", Bob is returned.
        if (SameText(fieldName, name))
            return equals == std::string_view::npos ? std::string() : qbUrlDecodeText(field.substr(equals + 1));
        start = end + 1;
    }
    return {};
}

std::string qbTextToHtml(std::string_view text)
{
    std::string html;
    // One eighth extra for entities; longer output only reallocates.
    html.reserve(text.size() + text.size() / 8);
    bool afterBlank = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto [code, length] = DecodeUtf8Char(text, i);
        const std::string_view character = length ? text.substr(i, length) : kReplacement;
        const char32_t c = length ? code : 0xFFFD;
        // An invalid byte advances by exactly one, as in qbAnsiToText.
        i += length ? length : 1;
        const bool blank = c == ' ';
        // An entity from HtmlEntity goes before every case below and ends any run of blanks.
        if (const std::string_view entity = HtmlEntity(c); !entity.empty()) {
            html += entity;
            afterBlank = false;
            continue;
        }
        switch (c) {
        case '\t': html += "&nbsp;"; break;
        case '\n': html += "\n<BR>"; break;
        // When blanks reach this switch, only the first of a run stays a plain space, so "a   b"
        // becomes "a &nbsp;&nbsp;b"; a tab or any other character ends the run.
        case ' ': html += afterBlank ? "&nbsp;" : " "; break;
        default:
            // The code minus 160 indexes the 96 names, e.g. é (233) gives index 73, "eacute".
            if (c >= 160 && c <= 255) {
                html += '&';
                html += kLatin1Names[c - 160];
                html += ';';
            } else if (c > 255) {
                // E.g. € (8364) becomes "&#8364;".
                html += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ';';
            } else {
                // Codes below 160 not handled above, control bytes included, are copied unchanged.
                html += character;
            }
        }
        afterBlank = blank;
    }
    return html;
}
