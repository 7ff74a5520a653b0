#include "PropertyBag.h"

#include <quibo/HintJson.h>
#include <quibo/Utf16.h>

namespace {
const std::shared_ptr<const TJson>& EmptyBag()
{
    static const auto empty = std::make_shared<const TJson>(TJson::object());
    return empty;
}

// The bag as qbSetProp and qbGetProp read it: anything but an object text
// counts as an empty bag. Parsed once per Hint text.
std::shared_ptr<const TJson> ReadBag(const TControl* control)
{
    auto bag = qb::HintJson(*control);
    return bag->is_object() ? bag : EmptyBag();
}

// The stricter reading of qbGetProps and the cookie store: the text itself
// must begin and end the object, blanks around it included.
std::shared_ptr<const TJson> ReadWholeBag(const TControl* control)
{
    const std::string& hint = control->Hint();
    if (hint.empty() || hint.front() != '{' || hint.back() != '}') return EmptyBag();
    return ReadBag(control);
}

// Blanks and control characters go, as a trim does.
std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string_view DropFirstCharacter(std::string_view text)
{
    if (text.empty()) return text;
    text.remove_prefix(1);
    while (!text.empty() && Continuation(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view DropLastCharacter(std::string_view text)
{
    while (!text.empty() && Continuation(text.back())) text.remove_suffix(1);
    if (!text.empty()) text.remove_suffix(1);
    return text;
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// The value of hex digits text[pos, pos + count), or -1 when they are not
// all there and hexadecimal.
int HexValue(std::u16string_view text, std::size_t pos, std::size_t count)
{
    if (pos + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}
}  // namespace

void qbSetProp(TControl* control, std::string_view name, std::string_view value)
{
    TJson bag = *ReadBag(control);
    const std::string key(name);
    bag.erase(key);
    bag[key] = std::string(value);
    qb::SetHintJson(*control, std::move(bag));
}

std::string qbGetProp(const TControl* control, std::string_view name)
{
    const auto bag = ReadBag(control);
    const auto it = bag->find(std::string(name));
    return it == bag->end() ? std::string() : qbJsonAsText(*it);
}

TJson qbGetProps(const TControl* control)
{
    return *ReadWholeBag(control);
}

TCookieWrite qbSetCookie(TControl* control, std::string_view name, std::string_view value)
{
    if (name.size() + value.size() > qbMaxCookieBytes) return TCookieWrite::TooLarge;
    TJson bag = *ReadWholeBag(control);
    TJson& cookies = bag["_cookies"];
    if (!cookies.is_object()) cookies = TJson::object();
    const std::string key(name);
    if (!cookies.contains(key) && cookies.size() >= qbMaxCookies) return TCookieWrite::TooMany;
    cookies[key] = std::string(value);
    return qb::SetHintJson(*control, std::move(bag), qbMaxBagBytes) ? TCookieWrite::Stored : TCookieWrite::BagFull;
}

std::string qbMergeProps(std::string_view first, std::string_view second)
{
    const auto filled = [](std::string_view text) { return Utf8ToUtf16(text).size() > 6; };
    if (filled(first) && filled(second)) {
        return std::string(DropLastCharacter(Trim(first))) + "," + std::string(DropFirstCharacter(Trim(second)));
    }
    if (filled(second) && !filled(first)) return std::string(second);
    return std::string(first);
}

std::string qbUnescape(std::string_view text)
{
    // Escapes count UTF-16 code units, so work on those.
    const std::u16string source = Utf8ToUtf16(text);
    std::u16string result;
    std::size_t pos = 0;
    while (pos < source.size()) {
        if (source[pos] != u'%') {
            result += source[pos++];
            continue;
        }
        ++pos;
        const bool wide = pos < source.size() && source[pos] == u'u';
        const std::size_t start = wide ? pos + 1 : pos;
        const std::size_t digits = wide ? 4 : 2;
        int code = -1;
        if (wide) {
            const int high = HexValue(source, start, 2), low = HexValue(source, start + 2, 2);
            if (high >= 0 && low >= 0) code = high * 256 + low;
        } else {
            code = HexValue(source, start, 2);
        }
        if (code >= 0) result += static_cast<char16_t>(code);
        pos = std::min(source.size(), start + digits);
    }
    return Utf16ToUtf8(result);
}
