/*
 * Looks up header fields by name in any letter case and trims each value, through one walk that a
 * callback can stop early.
 */
#include "HttpFields.h"

#include "HeaderText.h"

#include <quibo/TextCoding.h>

namespace {
template <class F>
void ForEachValue(const THttpFields& fields, std::string_view name, F&& take)
{
    for (const auto& field : fields)
        if (SameText(field.Name, name) && !take(TrimHeaderText(field.Value)))
            return;
}
} // namespace

std::optional<std::string_view> qbHeaderValue(const THttpFields& fields, std::string_view name)
{
    std::optional<std::string_view> value;
    ForEachValue(fields, name, [&](std::string_view v) {
        value = v;
        return false;
    });
    return value;
}

std::vector<std::string_view> qbHeaderValues(const THttpFields& fields, std::string_view name)
{
    std::vector<std::string_view> values;
    ForEachValue(fields, name, [&](std::string_view v) {
        values.push_back(v);
        return true;
    });
    return values;
}
