#pragma once
// Small text helpers for header values, shared by the listener's parts.
#include <boost/beast/core/string.hpp>

#include <string_view>

// Without the blanks (spaces, tabs) and line ends around it.
inline std::string_view TrimHeaderText(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Header names and codings compare without regard to letter case.
inline bool IEquals(std::string_view a, std::string_view b)
{
    return boost::beast::iequals({a.data(), a.size()}, {b.data(), b.size()});
}
