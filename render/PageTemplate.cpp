#include "PageTemplate.h"

#include <algorithm>

namespace {
constexpr std::string_view Open = "[!", Close = "!]";
}

std::string qbFillTemplate(std::string_view text, TTemplateValues values)
{
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (auto open = text.find(Open); open != std::string_view::npos; open = text.find(Open, from)) {
        const auto close = text.find(Close, open + Open.size());
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + Open.size(), close - open - Open.size());
        const auto* value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        if (value == values.end()) {
            // Not ours: keep the "[!" and look again right after it, since
            // the next placeholder may start inside what looked like a name.
            result.append(text.substr(from, open + Open.size() - from));
            from = open + Open.size();
            continue;
        }
        result.append(text.substr(from, open - from)).append(value->second);
        from = close + Close.size();
    }
    result.append(text.substr(from));
    return result;
}
