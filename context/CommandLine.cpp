#include "CommandLine.h"

#include <charconv>

TCommandLine qbParseCommandLine(int argc, const char* const* argv)
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") line.Headless = true;
        else if (arg == "--debug") line.Debug = true;
        else if (arg == "--help" || arg == "-h") line.Help = true;
        else if (arg.starts_with("--node=")) line.Node = arg.substr(7);
        else if (arg.starts_with("--base=")) line.Base = arg.substr(7);
        else if (arg == "--dev") line.Dev = true;
        else if (arg.starts_with("--")) line.Unknown.push_back(arg);
        else line.Positional.push_back(arg);
    }
    return line;
}

std::optional<int> qbParseDecimal(const std::string& text)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

TStartArguments qbStartArguments(const std::vector<std::string>& positional)
{
    TStartArguments args;
    const auto count = positional.size();
    if (count != 1 && count != 2 && count != 3 && count != 5) return args;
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
