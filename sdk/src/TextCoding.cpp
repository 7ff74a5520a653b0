#include <quibo/TextCoding.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <quibo/SysUtils.h>
#include <quibo/Utf16.h>

namespace {
// Indexed by nibble in AppendHexDigits, so every escape comes out in upper case.
constexpr char UpperHex[] = "0123456789ABCDEF";

// The value of count hex digits at text[pos], or -1 when they are not all
// there and hexadecimal.
template <class TChar>
int HexNumber(std::basic_string_view<TChar> text, std::size_t pos, std::size_t count)
{
    // pos is checked first so the subtraction cannot wrap; for example, with size 5, pos 4 and
    // count 2, 1 < 2 gives -1.
    if (pos > text.size() || text.size() - pos < count) return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const int digit = HexDigitValue(static_cast<char32_t>(text[i]));
        if (digit < 0) return -1;
        // For example, "2F" gives 2*16+15 = 47.
        value = value * 16 + digit;
    }
    return value;
}

// One loop for bytes and for UTF-16 code units; false when a separator is
// refused.
template <class TChar>
bool DecodeInto(std::basic_string_view<TChar> text, const TPercentDecoding& how, std::basic_string<TChar>& out)
{
    // Each input unit yields at most one output unit, so this reserve is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const TChar c = text[i];
        if (c != TChar('%')) {
            out += how.PlusIsBlank && c == TChar('+') ? TChar(' ') : c;
            ++i;
            continue;
        }
        // A "%u" counts as wide only when WideEscapes is set; "%u002F" then gives start = i+2 and
        // four digits. Otherwise the 'u' fails as a hex digit, and the escape is handled as a bad
        // one.
        const bool wide = how.WideEscapes && i + 1 < text.size() && text[i + 1] == TChar('u');
        const std::size_t start = i + (wide ? 2 : 1);
        const std::size_t digits = wide ? 4 : 2;
        const int value = HexNumber(text, start, digits);
        if (value >= 0) {
            // The check is made on the decoded value, so "%2F" or "%5C" fails the whole decode,
            // while a literal '/' in the input passes.
            if (how.RefuseSeparators && (value == '/' || value == '\\')) return false;
            out += static_cast<TChar>(value);
            i = start + digits;
        } else if (how.DropBadEscapes) {
            // Skips the '%', the 'u' if present, and up to the digit count, clamped to the end;
            // for example, "%zz1" keeps only "1".
            i = std::min(text.size(), start + digits);
        } else {
            // Keeps the '%' as it is and rescans from the next unit, so "%zz" stays "%zz".
            out += c;
            ++i;
        }
    }
    // With RefuseSeparators, a NUL anywhere in the result, such as one decoded from "%00", also
    // refuses the text.
    return !how.RefuseSeparators || out.find(TChar(0)) == std::basic_string<TChar>::npos;
}

void AppendSurrogatesOrUnit(std::string& out, char32_t code)
{
    if (code >= 0x10000) {
        AppendUnicodeEscape(out, static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        AppendUnicodeEscape(out, static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
        AppendUnicodeEscape(out, static_cast<char16_t>(code));
    }
}
}  // namespace

// Returns 0-15 for either letter case and -1 otherwise; HexNumber relies on the negative value.
int HexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

// Writes the low digits*4 bits, most significant first, and drops higher bits; for example, 0x2F
// with 4 digits gives "002F".
void AppendHexDigits(std::string& out, unsigned value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += UpperHex[(value >> shift) & 0xF];
}

// Returns nullopt only when DecodeInto refuses. The byte path can yield any byte, so "%FF" gives a
// lone 0xFF.
std::optional<std::string> PercentDecode(std::string_view text, const TPercentDecoding& how)
{
    if (how.WideEscapes) {
        const std::u16string units = Utf8ToUtf16(text);
        std::u16string decoded;
        if (!DecodeInto(std::u16string_view(units), how, decoded)) return std::nullopt;
        return Utf16ToUtf8(decoded);
    }
    std::string decoded;
    if (!DecodeInto(text, how, decoded)) return std::nullopt;
    return decoded;
}

// For example, byte 0x20 gives "%20".
void AppendPercentEscape(std::string& out, unsigned char byte)
{
    out += '%';
    AppendHexDigits(out, byte, 2);
}

// keep is asked about every byte; each refused byte takes three characters.
std::string PercentEncode(std::string_view bytes, bool (*keep)(unsigned char))
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep(byte)) out += c;
        else AppendPercentEscape(out, byte);
    }
    return out;
}

// Returns an empty result (length 0) at or past the end, or for a bad lead byte, a truncated
// sequence, a bad continuation byte, an overlong form, a value above U+10FFFF or a surrogate. For
// example, C3 A9 gives (0x03<<6)|0x29 = 0xE9 with length 2.
TUtf8Char DecodeUtf8Char(std::string_view text, std::size_t pos)
{
    if (pos >= text.size()) return {};
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07, least = 0x10000;
    else return {};
    if (text.size() - pos < length) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if (!IsUtf8Continuation(text[pos + k])) return {};
        code = (code << 6) | (byte(pos + k) & 0x3F);
    }
    // least rejects overlong forms; for example, C0 80 decodes to 0, which is below 0x80.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        // Page text is mostly ASCII: skipped eight bytes at a time.
        std::uint64_t word;
        if (pos + sizeof word <= text.size()) {
            std::memcpy(&word, text.data() + pos, sizeof word);
            // All eight high bits clear means eight ASCII bytes. Otherwise one character is
            // decoded at pos, and the fast path is tried again after it.
            if ((word & 0x8080808080808080ull) == 0) {
                pos += sizeof word;
                continue;
            }
        }
        const std::size_t length = DecodeUtf8Char(text, pos).Length;
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

// For example, U+00E9 gives C3 A9; the value is not range-checked here.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Every other character gets an empty view, which HtmlEscape takes to mean "copy as it is".
std::string_view HtmlEntity(char32_t c)
{
    switch (c) {
    case U'&': return "&amp;";
    case U'<': return "&lt;";
    case U'>': return "&gt;";
    case U'"': return "&#34;";
    case U'\'': return "&#39;";
    default: return {};
    }
}

std::string HtmlEscape(std::string_view text)
{
    std::string html;
    html.reserve(text.size());
    for (const char c : text) {
        // Bytes of multibyte UTF-8 match no entity, so they pass through byte by byte.
        const std::string_view entity = HtmlEntity(static_cast<unsigned char>(c));
        if (entity.empty()) html += c;
        else html += entity;
    }
    return html;
}

void AppendUnicodeEscape(std::string& out, char16_t unit)
{
    out += "\\u";
    AppendHexDigits(out, unit, 4);
}

void AppendScriptEscaped(std::string& out, std::string_view text, const TScriptEscaping& how)
{
    // The ASCII characters that stop a run of plain text, as a bit set.
    std::uint64_t stops[2] = {0xFFFFFFFFu, 0};  // every control
    // stops[0] holds codes 0-63 and stops[1] holds codes 64-127; the start value sets bits 0-31.
    // For example, '<' (60) is bit 60 of stops[0], and '\\' (92) is bit 28 of stops[1].
    const auto stop = [&](unsigned char c) { stops[c >> 6] |= std::uint64_t{1} << (c & 63); };
    // The view holds the three characters without the literal's terminator.
    for (const unsigned char c : std::string_view("\"\\<")) stop(c);
    for (const char c : how.AlsoEscape)
        if (static_cast<unsigned char>(c) < 0x80) stop(static_cast<unsigned char>(c));
    // A byte is plain when it is ASCII and its stop bit is clear; bytes of AlsoEscape at 0x80 or
    // above are ignored.
    const auto plain = [&](unsigned char c) { return c < 0x80 && !(stops[c >> 6] >> (c & 63) & 1); };

    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t run = pos;
        while (pos < text.size() && plain(static_cast<unsigned char>(text[pos]))) ++pos;
        // Each run of plain bytes is copied with one append.
        out.append(text.substr(run, pos - run));
        if (pos == text.size()) break;
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            ++pos;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: AppendUnicodeEscape(out, c);
            }
            continue;
        }
        const TUtf8Char character = DecodeUtf8Char(text, pos);
        if (character.Length == 0) {
            ++pos;  // dropped: the result must stay valid UTF-8
            continue;
        }
        // The line separators end a script line in older engines.
        if (how.AsciiOnly || character.Code == 0x2028 || character.Code == 0x2029)
            AppendSurrogatesOrUnit(out, character.Code);
        else out.append(text.substr(pos, character.Length));
        // Non-ASCII characters stay whole UTF-8 unless they are escaped above.
        pos += character.Length;
    }
}

// The eight extra bytes leave a little room for escapes before the string must grow.
std::string ScriptEscaped(std::string_view text, const TScriptEscaping& how)
{
    std::string out;
    out.reserve(text.size() + 8);
    AppendScriptEscaped(out, text, how);
    return out;
}

// Only ASCII letters are folded, through AsciiLower. The size test comes first because std::equal
// reads as many bytes of b as a has.
bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The bounds are inclusive. Empty text, trailing characters and overflow give nullopt; for
// example, "+42" with 0..100 gives 42, and "42x" fails on end != last.
std::optional<long long> ParseWholeNumber(std::string_view text, long long least, long long most)
{
    const char* first = text.data();
    const char* const last = text.data() + text.size();
    // from_chars takes a '-' of its own but no '+'; "+-1" is no number.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // first == last catches both "" and a lone "+".
    if (first == last || error != std::errc() || end != last || value < least || value > most) return std::nullopt;
    return value;
}

// The first pair whose raw name matches exactly wins, and only its value is URL-decoded. A name
// without '=' and a missing name both give "". Because the loop runs while pos <= size, the last
// pair is checked too, so in "a=1&b" the name "b" yields "".
std::string QueryValue(std::string_view query, std::string_view name)
{
    std::size_t pos = 0;
    while (pos <= query.size()) {
        const auto end = std::min(query.find('&', pos), query.size());
        const std::string_view pair = query.substr(pos, end - pos);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name) return equals == std::string_view::npos ? "" : UrlDecode(pair.substr(equals + 1));
        // After the last pair, pos goes past size and ends the loop.
        pos = end + 1;
    }
    return {};
}
