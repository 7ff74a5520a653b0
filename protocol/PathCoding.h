#pragma once
// The codings of request paths and query texts.
#include <string>
#include <string_view>

// "%7B", "%7D" and "%22" (upper-case hex only) become "{", "}" and '"',
// so that a client message written into a path reads as JSON.
std::string qbDecodePath(std::string_view path);

// Letters and digits stay; every other UTF-16 code unit becomes "%XX", or
// "%uXXXX" above 255 (upper-case hex). '"', '{' and '}' become "%u0022",
// "%u007B" and "%u007D", which path decoding leaves alone, so an escaped
// text inside a client message stays one JSON string, as the page escapes it.
std::string qbEscape(std::string_view text);

// text as the content of a JSON string inside a single-quoted script
// string: whatever it holds, it can neither end the string nor the script.
std::string qbScriptStringContent(std::string_view text);
