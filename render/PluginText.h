#pragma once
// Texts that plug-ins return: malloc'ed by them, the server's to free.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Plugin.h>

struct TPluginTextFree {
    void operator()(char* text) const { qbFreeText(text); }
};
// Freed whatever happens to its parse.
using TPluginText = std::unique_ptr<char, TPluginTextFree>;

inline std::string_view qbTextOf(const TPluginText& text)
{
    return text ? std::string_view(text.get()) : std::string_view();
}

// The lines of a fragment (one JSON array). A string element is its own
// text; any other element is read as the property bag reads values. Throws
// when the fragment is no JSON array.
std::vector<std::string> qbFragmentLines(std::string_view fragment);
