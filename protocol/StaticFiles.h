#pragma once
// Which files the server hands out as they are, and the versioned address of
// its own browser resources.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "HttpServer.h"

// Whether a file, by its path below the base folder, is one the server hands
// out as it is: under "dl/", "download/", "dist/", "ZXing_files/", "media/",
// or "favicon.ico" (case-sensitive). Every other existing file is refused.
bool qbStaticFileAllowed(std::string_view relativePath);

// A short hex text that changes whenever a file below folder is added,
// removed, renamed or changed; empty when the folder holds no readable file.
std::string qbResourceVersion(const std::filesystem::path& folder);

// The local resource prefix for a version: "dist/v-<version>", or plain
// "dist" without a version. Pages name the resources under it.
std::string qbLocalResourcePrefix(std::string_view version);

// How resources under the versioned prefix go out: browsers keep them for
// good, since their content cannot change without the address changing.
inline constexpr const char* qbKeptForGood = "public, max-age=31536000, immutable";

// A request path under the versioned prefix of exactly this version names
// the file under dist/ and may be kept by browsers for good: its content
// cannot change without the address changing. Other paths are no alias.
std::optional<THttpServer::TDocumentAlias> qbVersionedResource(std::string_view path, std::string_view version);
