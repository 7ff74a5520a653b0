#pragma once
// Small text helpers for header values, shared by the listener's parts.
// Header names and codings compare with SameText (quibo/TextCoding.h).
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
