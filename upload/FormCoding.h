#pragma once
// Text codings of posted data: bytes to text, form fields, URL decoding and
// the text-to-HTML escaping of the answer pages. Texts are UTF-8.
#include <string>
#include <string_view>

// Bytes in the system code page (UTF-8) as text: valid UTF-8 stays as it is,
// each byte of an invalid sequence becomes U+FFFD.
std::string qbAnsiToText(std::string_view bytes);

// "%" with two hex digits is one byte, "+" a blank, anything else itself;
// the bytes are then read by qbAnsiToText.
std::string qbUrlDecodeText(std::string_view text);

// The value of the first field of a form-urlencoded text whose raw name has
// the same length and letters as name, ignoring ASCII letter case; empty
// when there is none.
std::string qbExtractFormField(std::string_view formText, std::string_view name);

// Character by character: & < > " ' tab, line feed (kept, "<BR>" added),
// the second and later blanks of a run, HTML 4 Latin-1 entity names for
// 160..255 and "&#N;" above 255.
std::string qbTextToHtml(std::string_view text);
