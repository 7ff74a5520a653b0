#pragma once
// Mapping a request path onto a file inside the document folder: the one
// place that decides which file a path names, for the listener and for the
// routing guard alike. Anything that could reach outside the folder is
// refused, not normalised.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ContentCoding.h"

enum class TDocVerdict { Found, NotFound, Forbidden };

struct TDocLookup {
    TDocVerdict Verdict = TDocVerdict::NotFound;
    std::filesystem::path File; // canonical, set when Found
    std::string Relative;       // File below the root, '/'-separated, set when Found
    std::string Asked;          // the root and the path as asked, links not followed; set when Found
    bool Folder = false;        // the path named a folder; File is its default document
};

// A folder that serves the paths under one first segment in place of the
// root's folder of that name (resources shared by an install, say), or a
// file that answers for the one path of its segment ("favicon.ico").
struct TDocMount {
    std::string Segment;          // "dist": no slash
    std::filesystem::path Root;   // canonical
};

// root must be canonical (empty: no documents at all, mounted or not). rawPath is the
// request path as received: percent-decoded, leading and doubled slashes
// folded, "." segments dropped, a folder given defaultDoc, symbolic links
// followed; ".." and encoded separators are refused. A path whose first
// segment is a mount's is looked up below the mount's root, never
// reaching outside it; Relative still begins with the segment.
TDocLookup LookupDocument(const std::filesystem::path& root, std::string_view rawPath,
                          std::string_view defaultDoc, const std::vector<TDocMount>& mounts = {});

// The verdict of LookupDocument for a path that names no file, without
// looking at the disk: Forbidden where it refuses the path, else NotFound.
TDocVerdict CheckDocumentPath(std::string_view rawPath);

// Content type by extension, compared ignoring case.
const char* ContentTypeOf(const std::filesystem::path& file);
// The type a found file goes out with: ContentTypeOf, and for the text of
// our own runtime (below dist/, which the build puts together) its
// charset, UTF-8. Whose other files are we cannot know.
const char* DocumentContentType(const TDocLookup& lookup);

// Validators of a file sent as it is, so that a repeat visit costs no bytes.
struct TDocValidators {
    std::string LastModified;  // an HTTP date
    std::string ETag;          // strong: size and modification time
    std::time_t Modified = 0;
};
TDocValidators DocValidators(const std::filesystem::path& file);
// From the stat of what is sent; a compressed copy's tag names its coding,
// so that it never matches the plain file's.
TDocValidators DocValidators(const struct stat& sent, TContentCoding coding);
// The same into validators kept from an earlier answer, reusing their room.
void FillDocValidators(TDocValidators& validators, const struct stat& sent, TContentCoding coding);

// Whether the request's If-None-Match / If-Modified-Since still match the
// file (If-None-Match wins when both are there).
bool NotModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince, const TDocValidators& validators);

// A compressed copy stands for the file only while it is not older.
bool CopyIsFresh(const struct stat& copy, const struct stat& plain);
// The compressed copies beside file (file plus ".br" / ".gz") that are
// regular files, not links (the lookup vetted only the plain file's path),
// and fresh.
TCodingsAvailable FreshCopies(const std::filesystem::path& file, const struct stat& plain);

// "Sun, 06 Nov 1994 08:49:37 GMT", and back (nothing for another form).
std::string HttpDate(std::time_t time);
// The same into out (room for 30 bytes is enough); returns its length.
std::size_t FormatHttpDate(std::time_t time, char* out, std::size_t room);
std::optional<std::time_t> ParseHttpDate(std::string_view text);
