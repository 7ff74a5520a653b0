/*
 * Converts text between UTF-8 and UTF-16 in one pass each way, decoding a code point and appending
 * its encoding. Input that cannot be decoded is dropped, not replaced: one UTF-8 byte or one
 * unpaired surrogate at a time.
 */
#include <quibo/Utf16.h>

#include <quibo/TextCoding.h>

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const TUtf8Char character = DecodeUtf8Char(text, pos);
        // A byte that starts no valid character (Length 0) is skipped alone, and decoding resumes
        // at the next byte.
        if (character.Length == 0) {
            ++pos;
            continue;
        }
        pos += character.Length;
        if (character.Code < 0x10000) {
            units += static_cast<char16_t>(character.Code);
        } else {
            // Above U+FFFF the code point splits into a pair. For U+1F600, less 0x10000 is 0xF600,
            // which gives 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
            units += static_cast<char16_t>(0xD800 + ((character.Code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((character.Code - 0x10000) & 0x3FF));
        }
    }
    return units;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            AppendUtf8(bytes, unit);
        } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(bytes, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        }
        // An unpaired surrogate is dropped; the unit after it is read on its own.
    }
    return bytes;
}
