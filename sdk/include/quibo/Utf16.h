#pragma once
// Some rules of the web side count UTF-16 code units (escaping, reply
// encoding); texts are UTF-8 everywhere else and are converted at that point.
#include <string>
#include <string_view>

#include <quibo/Classes.h>

// Invalid UTF-8 sequences are dropped.
QB_API std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates are dropped.
QB_API std::string Utf16ToUtf8(std::u16string_view text);
