/*
 * Small helpers over TJson: a member lookup that ignores letter case, compact text output, and
 * reading any value as text.
 */
#include "JsonUtil.h"

#include <quibo/Classes.h>

const TJson* qbJsonMember(const TJson& object, std::string_view name)
{
    if (!object.is_object()) return nullptr;
    for (const auto& [key, value] : object.items())
        if (SameText(key, name)) return &value;
    return nullptr;
}

std::string qbJsonText(const TJson& value)
{
    // Indent -1 keeps it on one line; invalid UTF-8 is replaced rather than thrown on.
    return value.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

std::string qbJsonAsText(const TJson& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return qbJsonText(value);
}
