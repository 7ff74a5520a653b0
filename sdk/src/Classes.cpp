/*
 * Gives each object a chain of run-time class info that can be searched by name, and adds an ASCII
 * identifier check and ASCII lowercasing.
 */
#include <quibo/Classes.h>

#include <algorithm>

#include <quibo/TextCoding.h>

TObject::~TObject() = default;

const TClassInfo* TObject::StaticClassInfo()
{
    static const TClassInfo info{"TObject", nullptr};
    return &info;
}

bool TObject::InheritsFrom(std::string_view className) const
{
    // Walks from the object's own class up through each Parent, so a name matches the class itself
    // or any ancestor; TObject's info has no parent and ends the walk.
    for (auto* info = ClassInfo(); info; info = info->Parent)
        if (className == info->Name) return true;
    return false;
}

bool IsValidIdent(std::string_view name)
{
    const auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // "_a1" passes; "" and "9a" fail here on the first character, and "a-b" fails in the loop at
    // '-'.
    if (name.empty() || !alpha(name.front())) return false;
    for (char c : name)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::string LowerCase(std::string_view s)
{
    std::string result(s);
    std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
    return result;
}
