#pragma once
// A client message: one JSON object from the request path. Member names are
// matched regardless of case and a missing member reads as null. A text
// that is no JSON object, or nests too deep, gives a message whose every
// read raises, so the request ends where the branch first needs a member.
#include <cstdint>
#include <string>
#include <string_view>

#include "JsonUtil.h"

class TClientMessage {
public:
    TClientMessage() = default;
    static TClientMessage Parse(std::string_view text);

    bool Exists(std::string_view name) const { return Member(name) != nullptr; }
    // The member, or nullptr when it is missing.
    const TJson* Member(std::string_view name) const;
    // A copy of the member, null when missing.
    TJson Value(std::string_view name) const;
    // null: empty; a number: its decimal text; a text: itself.
    std::string Text(std::string_view name) const;
    // An integer; a fraction rounds half to even; a text must hold a
    // decimal integer. null or anything else raises.
    std::int64_t Integer(std::string_view name) const;

    // The whole message as compact JSON.
    std::string Json() const;

private:
    const TJson& Object() const;
    TJson FObject;
    bool FValid = false;
};

// The decimal text of a JSON number as the page would print it: whole
// values without a fraction part.
std::string qbNumberText(double value);
