/*
 * Sorts argv into known flags, --name=value options, unknown "--" words and positionals, then
 * reads the positionals as start arguments. argv[0] is skipped, and a repeated option overwrites
 * its earlier value.
 */
#include "CommandLine.h"

#include <climits>

#include <quibo/TextCoding.h>

TCommandLine qbParseCommandLine(int argc, const char* const* argv)
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Exact matches are tested before the prefixes. Any other "--" word goes to Unknown, and a
        // single-dash word other than "-h" is positional.
        if (arg == "--headless") line.Headless = true;
        else if (arg == "--debug") line.Debug = true;
        else if (arg == "--help" || arg == "-h") line.Help = true;
        else if (arg.starts_with("--node=")) line.Node = arg.substr(7);
        else if (arg.starts_with("--base=")) line.Base = arg.substr(7);
        else if (arg.starts_with("--apps=")) line.Apps = arg.substr(7);
        else if (arg == "--dev") line.Dev = true;
        else if (arg.starts_with("--")) line.Unknown.push_back(arg);
        else line.Positional.push_back(arg);
    }
    return line;
}

std::optional<int> qbParseDecimal(const std::string& text)
{
    // The range is int's own, so "2147483648" gives nothing instead of wrapping.
    const auto value = ParseWholeNumber(text, INT_MIN, INT_MAX);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

TStartArguments qbStartArguments(const std::vector<std::string>& positional)
{
    TStartArguments args;
    const auto count = positional.size();
    // Four positionals match no form and set nothing, not even the port.
    if (count != 1 && count != 2 && count != 3 && count != 5) return args;
    // Example: "abc" gives port 80; "8080 x 20" gives port 8080, no left, and top 20.
    args.Port = qbParseDecimal(positional[0]).value_or(80);
    if (count == 3 || count == 5) {
        args.Left = qbParseDecimal(positional[1]);
        args.Top = qbParseDecimal(positional[2]);
    }
    if (count == 5) {
        args.Width = qbParseDecimal(positional[3]);
        args.Height = qbParseDecimal(positional[4]);
    }
    return args;
}
