#pragma once
// Which files the server hands out as they are.
#include <string_view>

// Whether a file, by its path below the base folder, is one the server hands
// out as it is: under "dl/", "download/", "dist/", "ZXing_files/", "media/",
// or "favicon.ico" (case-sensitive). Every other existing file is refused.
bool qbStaticFileAllowed(std::string_view relativePath);
