// The property bag: a form's Hint as a page left it, a member set and read
// back, two bags joined, and the page's parameter escaping undone.
// Input lines: the Hint, a member name, a value, a second bag (the rest).
#include <iterator>

#include <quibo/Utf16.h>

#include "FuzzCheck.h"
#include "PathCoding.h"
#include "PropertyBag.h"

namespace {

// An object text as the bag writes it, with more than the braces in it.
bool CompactObject(std::string_view text, TJson& object)
{
    object = TJson::parse(text, nullptr, false);
    return object.is_object() && !object.empty() && qbJsonText(object) == text;
}

void CheckSetAndGet(std::string_view hint, std::string_view name, std::string_view value)
{
    TControl control(nullptr);
    control.SetHint(std::string(hint));
    (void)qbGetProp(&control, name);
    (void)qbGetProps(&control);

    qbSetProp(&control, name, value);
    // Whatever the Hint was, it is now an object with the member last.
    const TJson bag = qbGetProps(&control);
    FUZZ_CHECK(bag.is_object() && !bag.empty());
    if (!qbFuzzValidUtf8(name) || !qbFuzzValidUtf8(value)) return;
    FUZZ_CHECK(bag.back() == std::string(value));
    FUZZ_CHECK(std::prev(bag.end()).key() == name);
    FUZZ_CHECK(qbGetProp(&control, name) == value);

    // Setting it again changes nothing.
    const std::string once = control.Hint();
    qbSetProp(&control, name, value);
    FUZZ_CHECK(control.Hint() == once);
}

void CheckMerge(std::string_view first, std::string_view second)
{
    const std::string merged = qbMergeProps(first, second);
    TJson a, b;
    if (!CompactObject(first, a) || !CompactObject(second, b)) return;
    const auto filled = [](std::string_view text) { return Utf8ToUtf16(text).size() > 6; };
    if (!filled(first) || !filled(second)) {
        FUZZ_CHECK(merged == first || merged == second);
        return;
    }
    // Both filled: one object with the members of both, the second's winning.
    const TJson joined = TJson::parse(merged, nullptr, false);
    FUZZ_CHECK(joined.is_object());
    for (const auto& item : b.items()) FUZZ_CHECK(joined.contains(item.key()) && joined[item.key()] == item.value());
    for (const auto& item : a.items())
        if (!b.contains(item.key())) FUZZ_CHECK(joined.contains(item.key()) && joined[item.key()] == item.value());
}

void CheckUnescape(std::string_view text)
{
    // Anything reads as some well-formed text, and escaping is undone exactly.
    FUZZ_CHECK(qbFuzzValidUtf8(qbUnescape(text)));
    if (qbFuzzValidUtf8(text)) FUZZ_CHECK(qbUnescape(qbEscape(text)) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input = qbFuzzText(data, size);
    const std::string_view hint = qbFuzzTakeLine(input);
    const std::string_view name = qbFuzzTakeLine(input);
    const std::string_view value = qbFuzzTakeLine(input);
    const std::string_view other = input;

    CheckSetAndGet(hint, name, value);
    CheckMerge(hint, other);
    CheckUnescape(value);
    CheckUnescape(hint);
    return 0;
}
