#include <quibo/Utf16.h>

#include <boost/locale/encoding_utf.hpp>

std::u16string Utf8ToUtf16(std::string_view text)
{
    return boost::locale::conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size());
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}
