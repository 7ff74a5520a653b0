#pragma once
// Client messages as a page puts them into a GET path, and replies as the
// page reads them.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

// The message JSON as a path, escaped as a browser escapes a path ("%"
// stays as it is); a backslash is escaped too, where a browser would make
// it a slash.
inline std::string MessagePath(const std::string& json)
{
    static const std::string Escaped = " \"#<>?`{}\\";
    std::string path = "/";
    for (char c : json) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && Escaped.find(c) == std::string::npos) {
            path += c;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            path += escape;
        }
    }
    return path;
}

// Percent escapes, and a plus sign as itself: what decodeURIComponent does.
inline std::string DecodeUriComponent(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// A reply body as the page decodes it.
inline nlohmann::json ReplyJson(const std::string& body)
{
    return nlohmann::json::parse(DecodeUriComponent(body));
}
