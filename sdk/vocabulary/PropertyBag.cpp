/*
 * Reads and writes the property bag, which is JSON object text kept in a control's Hint. Readers
 * go through ReadBag, which substitutes one shared empty object when the Hint holds no object.
 * Writers copy the bag, change members and hand the result back to SetHintJson. qbMergeProps joins
 * object texts as plain strings, without parsing them.
 */
#include "PropertyBag.h"

#include <quibo/HintJson.h>
#include <quibo/TextCoding.h>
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
    // Every byte up to and including the space counts as blank, so tabs, newlines and other
    // control bytes are trimmed too.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view DropFirstCharacter(std::string_view text)
{
    if (text.empty()) return text;
    text.remove_prefix(1);
    while (!text.empty() && IsUtf8Continuation(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view DropLastCharacter(std::string_view text)
{
    while (!text.empty() && IsUtf8Continuation(text.back())) text.remove_suffix(1);
    if (!text.empty()) text.remove_suffix(1);
    return text;
}
}  // namespace

void qbSetProps(TControl* control, const TPropValues& values)
{
    // Bags are shared and const, so changes are made on a copy.
    TJson bag = *ReadBag(control);
    for (const auto& [name, value] : values) {
        const std::string key(name);
        // Erasing first sends an existing member to the end of the ordered object instead of
        // leaving it in place.
        bag.erase(key);
        bag[key] = value;
    }
    qb::SetHintJson(*control, std::move(bag));
}

void qbSetProp(TControl* control, std::string_view name, std::string_view value)
{
    qbSetProps(control, {{name, std::string(value)}});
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
    // The limit is checked in bytes before the bag is read: a 100-byte name with a 4000-byte value
    // makes 4100 and is refused.
    if (name.size() + value.size() > qbMaxCookieBytes) return TCookieWrite::TooLarge;
    TJson bag = *ReadWholeBag(control);
    TJson& cookies = bag["_cookies"];
    if (!cookies.is_object()) cookies = TJson::object();
    const std::string key(name);
    // A name already stored may be overwritten even when the limit on names is reached.
    if (!cookies.contains(key) && cookies.size() >= qbMaxCookies) return TCookieWrite::TooMany;
    cookies[key] = std::string(value);
    return qb::SetHintJson(*control, std::move(bag), qbMaxBagBytes) ? TCookieWrite::Stored : TCookieWrite::BagFull;
}

std::string qbMergeProps(std::string_view first, std::string_view second)
{
    // A text counts as filled only with more than six UTF-16 units: {"a":1} has seven and counts,
    // {} does not.
    const auto filled = [](std::string_view text) { return Utf8ToUtf16(text).size() > 6; };
    if (filled(first) && filled(second)) {
        // After trimming, the first loses its last character and the second its first, so {"a":1}
        // and {"b":2} give {"a":1,"b":2}.
        return std::string(DropLastCharacter(Trim(first))) + "," + std::string(DropFirstCharacter(Trim(second)));
    }
    if (filled(second) && !filled(first)) return std::string(second);
    return std::string(first);
}

std::string qbUnescape(std::string_view text)
{
    return *PercentDecode(text, {.DropBadEscapes = true, .WideEscapes = true});
}
