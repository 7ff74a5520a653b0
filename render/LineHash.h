#pragma once
// What the server keeps of a line a page already has: a keyed 64-bit hash,
// not the line. The key is drawn per process, so no page can choose a text
// whose line hashes like another's and keep a change from going out.
#include <cstdint>
#include <string_view>

std::uint64_t qbLineHash(std::string_view line);
