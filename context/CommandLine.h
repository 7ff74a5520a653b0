#pragma once
// The command line: options with "--" names, then the positional arguments
// port, left, top, width, height, whose meaning depends on how many there are.
#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    std::vector<std::string> Positional;
    bool Headless = false;    // --headless
    bool Debug = false;       // --debug: tracing on from the start
    bool Help = false;        // --help
    std::optional<std::string> Node;  // --node=N, as written; wins over config.json
    std::optional<std::string> Base;  // --base=DIR: the author's folder (apps/, config.json, ...)
    std::optional<std::string> Apps;  // --apps=DIR: the app libraries, when not in the base folder's apps/
    bool Dev = false;                 // --dev: rebuilt apps are loaded for new pages
    std::vector<std::string> Unknown;  // options we do not know
};

TCommandLine qbParseCommandLine(int argc, const char* const* argv);

// What the positional arguments set: 1 or 2 give the port, 3 the port and
// the window's left and top, 5 also its width and height; any other count
// sets nothing.
struct TStartArguments {
    std::optional<int> Port;  // 80 when the text is no decimal number
    std::optional<int> Left, Top, Width, Height;
};

TStartArguments qbStartArguments(const std::vector<std::string>& positional);

// A whole decimal integer (optional sign, nothing else), or nothing.
std::optional<int> qbParseDecimal(const std::string& text);
