/*
 * Maps a request path onto a file under the document root or a mount, and builds the caching
 * details of what is sent. LookupDocument vets and decodes the path with DecodedPath and routes it
 * to the first mount whose segment leads it, else to the root. LookupBelow tries PlainLookup's
 * lstat walk first and falls back to weakly_canonical plus the IsInside test. The rest serves the
 * listener: content types by extension, HTTP dates both ways, ETag and Last-Modified, conditional
 * request checks, and which precompressed copies beside a file are fresh.
 */
#include "DocFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include <quibo/TextCoding.h>

namespace fs = std::filesystem;

namespace {

// Compares whole elements, so root "/srv/www" does not contain "/srv/wwwx"; no normalising is done
// here, the callers pass canonical paths.
bool IsInside(const fs::path& root, const fs::path& p)
{
    auto r = root.begin(), re = root.end();
    auto i = p.begin(), ie = p.end();
    for (; r != re; ++r, ++i) {
        // A trailing separator of root shows up as an empty last element.
        if (r->empty() && std::next(r) == re)
            break;
        if (i == ie || *r != *i)
            return false;
    }
    return true;
}

// The common case in a few lstat calls: root is canonical, so while no name
// below it is a symbolic link the path put together from the names is the
// canonical one. False leaves the lookup to the general way (a link, or an
// error other than a missing name).
bool PlainLookup(const fs::path& root, std::string_view decoded, std::string_view defaultDoc, TDocLookup& result)
{
    std::string file = root.native();
    const std::size_t rootLength = file.size();
    struct stat info {};
    // Root must be a real directory, not a link to one, or the general way takes over.
    if (::lstat(file.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const auto step = [&](std::string_view name) {
        if (file.back() != '/')
            file.push_back('/');
        file.append(name);
        if (::lstat(file.c_str(), &info) == 0)
            return S_ISLNK(info.st_mode) ? -1 : 1;
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    };
    std::size_t start = 0;
    while (start < decoded.size()) {
        std::size_t end = decoded.find('/', start);
        if (end == std::string_view::npos)
            end = decoded.size();
        const std::string_view name = decoded.substr(start, end - start);
        start = end + 1;
        // Doubled slashes and "." are passed over; ".." never arrives, DecodedPath refused it.
        if (name.empty() || name == ".")
            continue;
        const int found = step(name);
        if (found < 0)
            return false;
        if (found == 0) {
            result.Folder = decoded.back() == '/';
            return true; // NotFound
        }
    }
    // decoded always starts with '/', so back() is safe; for "/" no name is walked, info is the
    // root's stat and the default document is looked up.
    result.Folder = decoded.back() == '/' || S_ISDIR(info.st_mode);
    if (result.Folder) {
        // A default document that is not one plain name cannot be walked by step.
        if (defaultDoc.empty() || defaultDoc.find('/') != std::string_view::npos || defaultDoc == "." ||
            defaultDoc == "..")
            return false;
        const int found = step(defaultDoc);
        if (found < 0)
            return false;
        if (found == 0)
            return true;
    }
    // An existing name that is no regular file, such as a default document that is a folder, stays
    // NotFound.
    if (!S_ISREG(info.st_mode))
        return true;
    result.Verdict = TDocVerdict::Found;
    // Drops the root and its separator: root "/srv/www" and file "/srv/www/a/b.css" give
    // "a/b.css"; a root ending in '/' has no separator to drop.
    result.Relative = file.substr(rootLength + (file[rootLength] == '/' ? 1 : 0));
    // No link was met, so the path as asked is the canonical one.
    result.Asked = file;
    result.File = fs::path(std::move(file));
    return true;
}

} // namespace

namespace {
TDocLookup LookupBelow(const fs::path& root, const std::string& decoded, std::string_view defaultDoc);

// Takes "/segment" off the front of path when it is the first segment there
// ("." segments and doubled slashes before it are passed over); the rest
// keeps its leading slash.
bool StripFirstSegment(std::string_view& path, std::string_view segment)
{
    // "//./dist/app.js" with segment "dist" leaves "/app.js"; "/dist" leaves "/"; "/distx" does
    // not match.
    std::size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (name == ".") {
            at = end;
            continue;
        }
        if (name != segment)
            return false;
        path = end == path.size() ? std::string_view("/") : path.substr(end);
        return true;
    }
    return false;
}

// The path decoded, or nothing where it is refused: no leading slash, an
// encoded separator (it would turn one segment into two after decoding), a
// ".." segment.
std::optional<std::string> DecodedPath(std::string_view rawPath)
{
    if (rawPath.empty() || rawPath.front() != '/')
        return std::nullopt;
    // Refusing encoded separators keeps "%2F" from turning one checked segment into two.
    std::optional<std::string> decoded = PercentDecode(rawPath, {.RefuseSeparators = true});
    if (!decoded)
        return std::nullopt;
    std::size_t start = 0;
    // Every segment is visited, including the empty one after a trailing slash.
    while (start <= decoded->size()) {
        std::size_t end = decoded->find('/', start);
        if (end == std::string::npos)
            end = decoded->size();
        if (std::string_view(*decoded).substr(start, end - start) == "..")
            return std::nullopt;
        start = end + 1;
    }
    return decoded;
}
} // namespace

TDocVerdict CheckDocumentPath(std::string_view rawPath)
{
    return DecodedPath(rawPath) ? TDocVerdict::NotFound : TDocVerdict::Forbidden;
}

TDocLookup LookupDocument(const fs::path& root, std::string_view rawPath, std::string_view defaultDoc,
                          const std::vector<TDocMount>& mounts)
{
    TDocLookup result;
    const std::optional<std::string> decodedPath = DecodedPath(rawPath);
    if (!decodedPath) {
        result.Verdict = TDocVerdict::Forbidden;
        return result;
    }
    const std::string& decoded = *decodedPath;
    // An empty root disables documents: mounts are not consulted and a path that passes the checks
    // is NotFound.
    if (root.empty())
        return result;
    // The first mount whose segment matches wins; the root's own folder of that name is then never
    // consulted.
    for (const auto& mount : mounts) {
        std::string_view rest = decoded;
        if (!StripFirstSegment(rest, mount.Segment))
            continue;
        std::error_code ec;
        // A mount that is a file answers only its bare segment: "/favicon.ico" is Found, while
        // "/favicon.ico/" and "/favicon.ico/x" are NotFound.
        if (fs::is_regular_file(mount.Root, ec)) {
            if (rest.find_first_not_of('/') != std::string_view::npos || decoded.back() == '/')
                return result;
            result.Verdict = TDocVerdict::Found;
            result.File = mount.Root;
            result.Relative = mount.Segment;
            result.Asked = mount.Root.native();
            return result;
        }
        // Looking up below the mount's root makes the containment test use that root, so links
        // cannot lead out of the mount.
        result = LookupBelow(mount.Root, std::string(rest), defaultDoc);
        if (result.Verdict == TDocVerdict::Found)
            result.Relative = result.Relative.empty() ? mount.Segment : mount.Segment + "/" + result.Relative;
        return result;
    }
    return LookupBelow(root, decoded, defaultDoc);
}

namespace {
TDocLookup LookupBelow(const fs::path& root, const std::string& decoded, std::string_view defaultDoc)
{
    TDocLookup result;
    if (root.empty())
        return result;
    if (PlainLookup(root, decoded, defaultDoc, result))
        return result;

    // Leading slashes go first: an absolute right-hand side of operator/ would replace root rather
    // than extend it.
    std::size_t firstName = decoded.find_first_not_of('/');
    std::string rel = firstName == std::string::npos ? std::string() : decoded.substr(firstName);
    fs::path candidate = rel.empty() ? root : root / fs::path(rel);
    std::error_code ec;
    // is_directory follows links; an error counts as not a folder.
    result.Folder = decoded.back() == '/' || fs::is_directory(candidate, ec);
    if (result.Folder)
        candidate /= fs::path(std::string(defaultDoc));
    std::string asked = candidate.native();

    // Symbolic links are followed first, then the result must still be inside.
    fs::path canon = fs::weakly_canonical(candidate, ec);
    if (ec)
        return result;
    // A link leading outside the root gives Forbidden, not NotFound.
    if (!IsInside(root, canon)) {
        result.Verdict = TDocVerdict::Forbidden;
        return result;
    }
    if (!fs::is_regular_file(canon, ec))
        return result;
    result.Verdict = TDocVerdict::Found;
    result.Relative = canon.lexically_relative(root).generic_string();
    result.Asked = std::move(asked);
    result.File = std::move(canon);
    return result;
}
} // namespace

const char* DocumentContentType(const TDocLookup& lookup)
{
    const char* type = ContentTypeOf(lookup.File);
    // Only files below dist/ get the charset; the comparison below is by text, since type converts
    // to string_view.
    if (!lookup.Relative.starts_with("dist/"))
        return type;
    static const std::pair<std::string_view, const char*> utf8[] = {
        {"text/html", "text/html; charset=utf-8"},
        {"text/plain", "text/plain; charset=utf-8"},
        {"text/css", "text/css; charset=utf-8"},
    };
    for (const auto& [plain, withCharset] : utf8)
        if (type == plain)
            return withCharset;
    return type;
}

const char* ContentTypeOf(const fs::path& file)
{
    struct TEntry {
        const char* Ext;
        const char* Type;
    };
    static const TEntry table[] = {
        {"htm", "text/html"},
        {"html", "text/html"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"txt", "text/plain"},
        {"css", "text/css"},
        {"wav", "audio/x-wav"},
        {"ico", "image/x-icon"},
        {"wml", "text/vnd.wap.wml"},
        {"wbmp", "image/vnd.wap.wbmp"},
        {"wmlc", "application/vnd.wap.wmlc"},
        {"wmlscript", "text/vnd.wap.wmlscript"},
        {"wmlscriptc", "application/vnd.wap.wmlscriptc"},
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"xml", "application/xml"},
        {"xhtml", "application/xhtml+xml"},
        // Scripts, fonts and data as browsers expect them: a script sent
        // under another type is refused once the page says nosniff, and a
        // module script always.
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"svg", "image/svg+xml"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"wasm", "application/wasm"},
        {"csv", "text/csv"},
        {"webp", "image/webp"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
    };
    // extension() keeps the dot, which is cut off; "a.tar.gz" gives "gz", which is not in the
    // table, so octet-stream.
    const std::string dotted = file.extension().string();
    const std::string_view ext = dotted.empty() ? std::string_view() : std::string_view(dotted).substr(1);
    for (const auto& e : table)
        if (SameText(ext, e.Ext))
            return e.Type;
    return "application/octet-stream";
}

namespace {
constexpr const char* WeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Written by hand: the date names must not follow the process's locale.
std::string HttpDate(std::time_t time)
{
    char text[40];
    return std::string(text, FormatHttpDate(time, text, sizeof text));
}

std::size_t FormatHttpDate(std::time_t time, char* out, std::size_t room)
{
    std::tm utc{};
    // gmtime_r: the date is taken in UTC whatever the local zone.
    gmtime_r(&time, &utc);
    const int length = std::snprintf(out, room, "%s, %02d %s %04d %02d:%02d:%02d GMT", WeekDays[utc.tm_wday],
                                     utc.tm_mday, Months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                                     utc.tm_sec);
    // snprintf returns the length it wanted; capping at room - 1 gives what truncated output
    // actually holds.
    return length < 0 ? 0 : std::min(std::size_t(length), room - 1);
}

std::optional<std::time_t> ParseHttpDate(std::string_view text)
{
    char weekday[4] = {}, month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    const std::string copy(text);
    // %n with the size check demands the whole text be used, so trailing text fails; the weekday
    // is read but never checked against the date.
    if (std::sscanf(copy.c_str(), "%3s, %d %3s %d %d:%d:%d GMT%n", weekday, &day, month, &year, &hour, &minute, &second,
                    &used) != 7 ||
        static_cast<std::size_t>(used) != copy.size())
        return std::nullopt;
    std::tm utc{};
    utc.tm_mday = day;
    utc.tm_year = year - 1900;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // -1 marks a month name matching none of the twelve.
    utc.tm_mon = -1;
    for (int i = 0; i < 12; ++i)
        if (std::string_view(month) == Months[i]) utc.tm_mon = i;
    if (utc.tm_mon < 0) return std::nullopt;
    return timegm(&utc);
}

TDocValidators DocValidators(const std::filesystem::path& file)
{
    struct stat info {};
    // A file that cannot be stat'ed gets validators of size 0 and time 0.
    if (::stat(file.c_str(), &info) != 0) info = {};
    return DocValidators(info, TContentCoding::Identity);
}

TDocValidators DocValidators(const struct stat& sent, TContentCoding coding)
{
    TDocValidators validators;
    FillDocValidators(validators, sent, coding);
    return validators;
}

void FillDocValidators(TDocValidators& validators, const struct stat& sent, TContentCoding coding)
{
    const std::string_view name = ContentCodingName(coding);
    char tag[80];
    // Size, seconds, then nanoseconds in eight hex digits: size 1234, seconds 0x5f000000, 5 ns,
    // gzip give "4d2-5f00000000000005-gzip" in quotes.
    const int length = std::snprintf(tag, sizeof tag, "\"%llx-%llx%08lx%s%.*s\"",
                                     static_cast<unsigned long long>(sent.st_size),
                                     static_cast<unsigned long long>(sent.st_mtime),
                                     static_cast<long>(sent.st_mtim.tv_nsec), name.empty() ? "" : "-",
                                     static_cast<int>(name.size()), name.data());
    // The clamp covers an snprintf error (negative) and truncation alike.
    validators.ETag.assign(tag, std::size_t(std::clamp(length, 0, int(sizeof tag) - 1)));
    char date[40];
    validators.LastModified.assign(date, FormatHttpDate(sent.st_mtime, date, sizeof date));
    validators.Modified = sent.st_mtime;
}

bool NotModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince, const TDocValidators& validators)
{
    if (!ifNoneMatch.empty()) {
        // "*" matches whatever file is there.
        if (ifNoneMatch == "*") return true;
        // A list of tags; a weak one matches by its value.
        std::size_t pos = 0;
        while (pos < ifNoneMatch.size()) {
            const auto end = std::min(ifNoneMatch.find(',', pos), ifNoneMatch.size());
            std::string_view candidate = ifNoneMatch.substr(pos, end - pos);
            while (!candidate.empty() && candidate.front() == ' ') candidate.remove_prefix(1);
            while (!candidate.empty() && candidate.back() == ' ') candidate.remove_suffix(1);
            // A weak tag W/"x" matches the strong tag "x".
            if (candidate.starts_with("W/")) candidate.remove_prefix(2);
            if (candidate == validators.ETag) return true;
            pos = end + 1;
        }
        return false;
    }
    // If-Modified-Since is read only when If-None-Match is absent.
    if (ifModifiedSince.empty()) return false;
    const auto since = ParseHttpDate(ifModifiedSince);
    // An unreadable date gives false, so the full answer goes out.
    return since && validators.Modified <= *since;
}

bool CopyIsFresh(const struct stat& copy, const struct stat& plain)
{
    if (copy.st_mtim.tv_sec != plain.st_mtim.tv_sec) return copy.st_mtim.tv_sec > plain.st_mtim.tv_sec;
    // Equal times count as fresh.
    return copy.st_mtim.tv_nsec >= plain.st_mtim.tv_nsec;
}

TCodingsAvailable FreshCopies(const std::filesystem::path& file, const struct stat& plain)
{
    const std::string& name = file.native();
    char copy[4096];
    // The 4 bytes hold the longest suffix, 3 bytes, and the terminator; a longer name gets no
    // copies.
    if (name.size() + 4 > sizeof copy)
        return {};
    std::memcpy(copy, name.data(), name.size());
    const auto fresh = [&](TContentCoding coding) {
        const std::string_view suffix = ContentCodingSuffix(coding);
        std::memcpy(copy + name.size(), suffix.data(), suffix.size());
        copy[name.size() + suffix.size()] = '\0';
        struct stat info {};
        // lstat, so a link named like a copy is not used.
        return ::lstat(copy, &info) == 0 && S_ISREG(info.st_mode) && CopyIsFresh(info, plain);
    };
    return {fresh(TContentCoding::Gzip), fresh(TContentCoding::Br)};
}
