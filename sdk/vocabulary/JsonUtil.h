#pragma once
// JSON as the server reads and writes it: member order kept, names looked up
// without regard to case where the page side may spell them freely.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;

// The first member whose name equals name ignoring case, or nullptr.
const TJson* qbJsonMember(const TJson& object, std::string_view name);

// text as JSON, or a discarded value when it is none or nests deeper than
// maxDepth. Copying and writing a value recurse once per level, so a deep
// text from a client would take the whole stack.
TJson qbParseJsonBounded(std::string_view text, int maxDepth = 64);

// Compact text; invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string qbJsonText(const TJson& value);

// A value as text: a string as it stands, null as empty text, anything else
// as its compact JSON.
std::string qbJsonAsText(const TJson& value);
