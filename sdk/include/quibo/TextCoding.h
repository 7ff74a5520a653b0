#pragma once
// The text codings the server, the component plug-ins and apps share: hex
// digits, percent escapes, UTF-8, HTML and script-string escaping, letter
// case and whole numbers. Texts are UTF-8 unless said otherwise.
#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <quibo/Classes.h>

// ---- Hex digits

// 0 to 15 for '0'-'9', 'a'-'f', 'A'-'F'; -1 for anything else.
QB_API int HexDigitValue(char32_t c);
// value's lowest digits hex digits, upper-case, most significant first.
QB_API void AppendHexDigits(std::string& out, unsigned value, int digits);

// ---- Percent escapes

// How percent-escaped text is read; the default reads a request path.
struct TPercentDecoding {
    // Form data and query texts: '+' is a blank.
    bool PlusIsBlank = false;
    // A '%' without its two hex digits (four after "%u") goes, together with
    // the characters that stood for the digits; otherwise it is kept as it is.
    bool DropBadEscapes = false;
    // The page's own escaping: "%uXXXX" too, and every escape names a UTF-16
    // code unit ("%E9" is U+00E9), not a byte. Invalid UTF-8 in the text and
    // unpaired surrogates in the result are dropped.
    bool WideEscapes = false;
    // A path: nothing when the result would hold a NUL, or a '/' or '\\'
    // that came from an escape (one segment would become two).
    bool RefuseSeparators = false;
};
// Nothing only when RefuseSeparators refuses the text.
QB_API std::optional<std::string> PercentDecode(std::string_view text, const TPercentDecoding& how = {});
// "%XX", upper-case hex.
QB_API void AppendPercentEscape(std::string& out, unsigned char byte);
// Every byte keep does not accept becomes "%XX"; the others stay.
QB_API std::string PercentEncode(std::string_view bytes, bool (*keep)(unsigned char));

// ---- UTF-8

// A byte of the form 10xxxxxx, never the first of a character.
inline bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// The code point of the well-formed sequence at text[pos] and its length;
// Length 0 when there is none there (a cut or overlong sequence, a
// surrogate, above U+10FFFF, a stray continuation byte, pos at the end).
struct TUtf8Char {
    char32_t Code = 0;
    std::size_t Length = 0;
};
QB_API TUtf8Char DecodeUtf8Char(std::string_view text, std::size_t pos);
QB_API bool IsValidUtf8(std::string_view text);
// code must be a code point (not a surrogate, at most U+10FFFF).
QB_API void AppendUtf8(std::string& out, char32_t code);

// ---- HTML

// The entity for & < > " ' ("&amp;", "&lt;", "&gt;", "&#34;", "&#39;"),
// empty for any other character.
QB_API std::string_view HtmlEntity(char32_t c);
// Text as HTML text or a quoted attribute value: never markup.
QB_API std::string HtmlEscape(std::string_view text);

// The value of name in a query ("a=1&b=x%20y": "b" gives "x y"), decoded
// as UrlDecode does; empty when the query has no such name.
QB_API std::string QueryValue(std::string_view query, std::string_view name);

// ---- Script strings

// Always escaped: quote and backslash, controls (\b \f \n \r \t, others
// \u00XX), '<', U+2028 and U+2029, so the text stays one string, also
// inside an HTML script element. Invalid UTF-8 is dropped. The result is
// the content of a double-quoted string, JSON as well as script.
struct TScriptEscaping {
    // Every character above ASCII as \uXXXX (a pair above U+FFFF).
    bool AsciiOnly = false;
    // More ASCII characters written as \uXXXX.
    std::string_view AlsoEscape = {};
};
QB_API void AppendScriptEscaped(std::string& out, std::string_view text, const TScriptEscaping& how = {});
QB_API std::string ScriptEscaped(std::string_view text, const TScriptEscaping& how = {});
// "\uXXXX" for one UTF-16 code unit, upper-case hex.
QB_API void AppendUnicodeEscape(std::string& out, char16_t unit);

// ---- Letter case

// Only ASCII letters change.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The case-insensitive comparison of ASCII names is SameText, declared in
// Classes.h with the object model that first needed it.

// ---- Whole numbers

// Decimal digits with an optional '+' or '-' before them, nothing else (no
// blanks), within least..most; nothing otherwise.
QB_API std::optional<long long> ParseWholeNumber(std::string_view text, long long least = LLONG_MIN,
                                                 long long most = LLONG_MAX);
