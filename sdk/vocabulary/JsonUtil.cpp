/*
 * Wraps nlohmann's ordered JSON for the server: lookup by name ignoring case, parsing that refuses
 * deep nesting, and writing that replaces bad UTF-8 instead of throwing.
 */
#include "JsonUtil.h"

#include <quibo/Classes.h>

const TJson* qbJsonMember(const TJson& object, std::string_view name)
{
    if (!object.is_object()) return nullptr;
    // Members are scanned in stored order, so among names that differ only in case the earliest
    // wins.
    for (const auto& [key, value] : object.items())
        if (SameText(key, name)) return &value;
    return nullptr;
}

TJson qbParseJsonBounded(std::string_view text, int maxDepth)
{
    // The parser itself keeps its own stack; only what is built is bounded.
    bool tooDeep = false;
    const auto depthCheck = [&](int depth, TJson::parse_event_t event, TJson&) {
        const bool opens = event == TJson::parse_event_t::object_start || event == TJson::parse_event_t::array_start;
        // Once any object or array opens too deep, every later callback returns false, so nothing
        // more is kept.
        if (opens && depth >= maxDepth) tooDeep = true;
        return !tooDeep;
    };
    // With exceptions off, text that is not JSON comes back discarded instead of throwing.
    TJson value = TJson::parse(text, depthCheck, false);
    return tooDeep ? TJson(TJson::value_t::discarded) : value;
}

std::string qbJsonText(const TJson& value)
{
    return value.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

std::string qbJsonAsText(const TJson& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return qbJsonText(value);
}
