#pragma once
// Page text with "[!name!]" placeholders, the one template syntax of the
// page pipeline.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

using TTemplateValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// text with every placeholder whose name values has replaced by its value,
// in one pass: what a value brings in is never taken for a placeholder.
// Placeholders of other names are left as they stand.
std::string qbFillTemplate(std::string_view text, TTemplateValues values);
