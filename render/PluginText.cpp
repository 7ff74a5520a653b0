#include "PluginText.h"

#include <stdexcept>

#include "JsonUtil.h"

std::vector<std::string> qbFragmentLines(std::string_view fragment)
{
    const TJson lines = TJson::parse(fragment);
    if (!lines.is_array()) throw std::runtime_error("fragment is not a JSON array");
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (const auto& line : lines) result.push_back(line.is_string() ? line.get<std::string>() : qbJsonAsText(line));
    return result;
}
