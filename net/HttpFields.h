#pragma once
// Header fields as (name, value) pairs: those of an answer as the core
// gives them.
#include <string>
#include <vector>

struct THttpField {
    std::string Name;
    std::string Value;
    bool operator==(const THttpField&) const = default;
};
using THttpFields = std::vector<THttpField>;
