/*
 * Decides which request paths are handed out as stored files and versions the server's own browser
 * resources. qbResourceVersion reduces a folder's file names and contents to a CRC-32 hex text.
 * That text feeds both qbLocalResourcePrefix, which pages use to name resources, and
 * qbVersionedResource, which maps such a request back to plain dist/. Both must get the same
 * version, or the alias never matches.
 */
#include "StaticFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

#include <boost/crc.hpp>

namespace {
constexpr std::string_view LocalPrefix = "dist";
constexpr std::string_view VersionMark = "/v-";
}  // namespace

bool qbStaticFileAllowed(std::string_view relativePath)
{
    // Each prefix keeps its trailing slash, so "distant/x" matches none while "dist/x" does.
    static constexpr std::array<std::string_view, 5> Prefixes{"dl/", "download/", "dist/", "ZXing_files/", "media/"};
    if (relativePath == "favicon.ico") return true;
    for (auto prefix : Prefixes)
        if (relativePath.starts_with(prefix)) return true;
    return false;
}

std::string qbResourceVersion(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    // The walk ends quietly at the first error, hashing only the files found so far; folders that
    // deny permission are skipped instead.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind)) files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    // generic_string gives '/' separators and sorting fixes the order, so the sum depends neither
    // on the platform nor on directory order.
    std::sort(files.begin(), files.end());
    boost::crc_32_type sum;
    bool any = false;
    std::vector<char> buffer(1 << 16);
    for (const auto& name : files) {
        std::ifstream in(folder / name, std::ios::binary);
        if (!in) continue;
        any = true;
        // The name with its terminator, so that moving bytes between a name
        // and a content changes the sum.
        sum.process_bytes(name.c_str(), name.size() + 1);
        // A short last chunk makes read fail but leaves gcount above zero, so it is still hashed;
        // the loop ends when nothing more was read.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            sum.process_bytes(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (!any) return {};
    char text[9];
    // Eight hex digits plus the terminator fill text: a checksum of 0xbeef gives "0000beef".
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(sum.checksum()));
    return text;
}

std::string qbLocalResourcePrefix(std::string_view version)
{
    std::string prefix(LocalPrefix);
    if (!version.empty()) prefix.append(VersionMark).append(version);
    return prefix;
}

std::optional<THttpServer::TDocumentAlias> qbVersionedResource(std::string_view path, std::string_view version)
{
    if (version.empty()) return std::nullopt;
    // Example: version "1a2b3c4d" gives "/dist/v-1a2b3c4d/", and the path
    // "/dist/v-1a2b3c4d/quibo.js" becomes the alias "/dist/quibo.js".
    const std::string versioned = "/" + qbLocalResourcePrefix(version) + "/";
    if (!path.starts_with(versioned)) return std::nullopt;
    return THttpServer::TDocumentAlias{"/" + std::string(LocalPrefix) + "/" + std::string(path.substr(versioned.size())),
                                       qbKeptForGood};
}
