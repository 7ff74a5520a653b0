#pragma once
// Header fields as (name, value) pairs, of a request as received or of an
// answer as the core gives it, and the one lookup of a field by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct THttpField {
    std::string Name;
    std::string Value;
    bool operator==(const THttpField&) const = default;
};
using THttpFields = std::vector<THttpField>;

// The value of a single-valued field (names compare in any letter case,
// blanks around the value are passed over). A field sent on several lines
// is read from its first, as the listener's parser reads every field it
// acts on. Nothing when the field is absent.
std::optional<std::string_view> qbHeaderValue(const THttpFields& fields, std::string_view name);

// Every line's value of a list-valued field, in the order received: the
// lines of X-Forwarded-For or Accept-Encoding are one list in that order.
std::vector<std::string_view> qbHeaderValues(const THttpFields& fields, std::string_view name);
