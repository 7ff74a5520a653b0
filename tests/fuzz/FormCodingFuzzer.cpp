// The codings of posted forms. Input: a field name on the first line, a
// form-urlencoded text after it.
#include "FormCoding.h"
#include "FuzzCheck.h"

namespace {

// Every byte as "%XX", as a browser may send it.
std::string PercentEncode(std::string_view bytes)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += Hex[b >> 4];
        out += Hex[b & 15];
    }
    return out;
}

// The escaped page text holds no markup of its own but the line breaks.
bool InertHtml(std::string_view html)
{
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '"' || c == '\'') return false;
        if (c == '<') {
            if (html.substr(i, 4) != "<BR>") return false;
            i += 3;
        } else if (c == '>') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view form = qbFuzzText(data, size);
    const std::string_view name = qbFuzzTakeLine(form);

    // Bytes become well-formed text, and well-formed text stays as it is.
    const std::string text = qbAnsiToText(form);
    FUZZ_CHECK(qbFuzzValidUtf8(text));
    FUZZ_CHECK(qbAnsiToText(text) == text);
    if (qbFuzzValidUtf8(form)) FUZZ_CHECK(text == form);

    FUZZ_CHECK(qbFuzzValidUtf8(qbUrlDecodeText(form)));
    FUZZ_CHECK(qbUrlDecodeText(PercentEncode(form)) == text);

    FUZZ_CHECK(qbFuzzValidUtf8(qbExtractFormField(form, name)));
    // A field put first is the one found, its value decoded.
    if (name.find_first_of("&=") == std::string_view::npos) {
        const std::string posted = std::string(name) + "=" + PercentEncode(form) + "&" + std::string(form);
        FUZZ_CHECK(qbExtractFormField(posted, name) == text);
    }

    const std::string html = qbTextToHtml(form);
    FUZZ_CHECK(qbFuzzValidUtf8(html));
    FUZZ_CHECK(InertHtml(html));
    return 0;
}
