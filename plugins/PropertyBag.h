#pragma once
// The property bag: the JSON object text a form keeps in its Hint, holding
// the facts of its page (screen, device, query parameters, cookies, answers).
#include <string>
#include <string_view>

#include <quibo/Controls.h>

#include "JsonUtil.h"

// Sets member name (exact case) to a string value, moving it to the end.
void qbSetProp(TControl* control, std::string_view name, std::string_view value);
// The member's value as text; empty when absent or when Hint is no object.
std::string qbGetProp(const TControl* control, std::string_view name);
// The whole bag, or an empty object unless Hint is exactly one JSON object.
TJson qbGetProps(const TControl* control);
// Joins two object texts into one without parsing them.
std::string qbMergeProps(std::string_view first, std::string_view second);
// Undoes the page's parameter escaping ("%XX" and "%uXXXX").
std::string qbUnescape(std::string_view text);
