#include "StaticFiles.h"

#include <array>

bool qbStaticFileAllowed(std::string_view relativePath)
{
    static constexpr std::array<std::string_view, 5> Prefixes{"dl/", "download/", "dist/", "ZXing_files/", "media/"};
    if (relativePath == "favicon.ico") return true;
    for (auto prefix : Prefixes)
        if (relativePath.starts_with(prefix)) return true;
    return false;
}
