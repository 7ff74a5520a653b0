/*
 * Builds the node's name from the last part's stem and extension, keeping any folders before it.
 */
#include "NodeFiles.h"

#include <string>

std::filesystem::path qbNodeFile(const std::filesystem::path& file, std::optional<std::uint32_t> node)
{
    if (!node) return file;
    std::filesystem::path named = file;
    named.replace_filename(file.stem().string() + ".node" + std::to_string(*node) + file.extension().string());
    return named;
}
