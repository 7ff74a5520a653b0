#pragma once
// Mapping a request path onto a file inside the document folder. Anything
// that could reach outside the folder is refused, not normalised.
#include <filesystem>
#include <string>
#include <string_view>

enum class TDocVerdict { Found, NotFound, Forbidden };

struct TDocLookup {
    TDocVerdict Verdict = TDocVerdict::NotFound;
    std::filesystem::path File; // canonical, set when Found
};

// Percent-decodes a path ('+' stays '+'); a '%' not followed by two hex
// digits is kept as it is.
std::string UrlDecodePath(std::string_view raw);

// root must be canonical (empty: no documents at all). rawPath is the
// request path as received. A folder gets defaultDoc appended.
TDocLookup LookupDocument(const std::filesystem::path& root, std::string_view rawPath,
                          std::string_view defaultDoc);

// Content type by extension, compared ignoring case.
const char* ContentTypeOf(const std::filesystem::path& file);
