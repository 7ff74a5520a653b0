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

// The same lines through the general JSON reader only: the judge of what a
// fragment means, and the one that words the errors.
std::vector<std::string> qbFragmentLinesByDom(std::string_view fragment);

// Hands each line of a fragment that is an array of plain JSON strings to
// line, in order, and returns true. Returns false as soon as the fragment is
// anything else (other elements, bad escapes or UTF-8, trailing text); line
// may have been called by then, and the caller takes those back and asks
// qbFragmentLinesByDom. A line without escapes is a view into fragment;
// otherwise it lives in scratch until the next call of line.
class TStringLineSink {
public:
    virtual void Line(std::string_view line) = 0;

protected:
    ~TStringLineSink() = default;
};
bool qbReadStringLines(std::string_view fragment, TStringLineSink& sink);
