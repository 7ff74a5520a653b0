#include "DocFiles.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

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

} // namespace

std::string UrlDecodePath(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
            int hi = HexValue(raw[i + 1]), lo = HexValue(raw[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(raw[i]);
    }
    return out;
}

TDocLookup LookupDocument(const fs::path& root, std::string_view rawPath, std::string_view defaultDoc)
{
    TDocLookup result;
    if (rawPath.empty() || rawPath.front() != '/') {
        result.Verdict = TDocVerdict::Forbidden;
        return result;
    }
    // An encoded separator would turn one segment into two after decoding.
    std::string lowerRaw = Lower(rawPath);
    if (lowerRaw.find("%2f") != std::string::npos || lowerRaw.find("%5c") != std::string::npos) {
        result.Verdict = TDocVerdict::Forbidden;
        return result;
    }
    std::string decoded = UrlDecodePath(rawPath);
    if (decoded.find('\0') != std::string::npos) {
        result.Verdict = TDocVerdict::Forbidden;
        return result;
    }
    std::size_t start = 0;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('/', start);
        if (end == std::string::npos)
            end = decoded.size();
        if (std::string_view(decoded).substr(start, end - start) == "..") {
            result.Verdict = TDocVerdict::Forbidden;
            return result;
        }
        start = end + 1;
    }
    if (root.empty())
        return result;

    std::size_t firstName = decoded.find_first_not_of('/');
    std::string rel = firstName == std::string::npos ? std::string() : decoded.substr(firstName);
    fs::path candidate = rel.empty() ? root : root / fs::path(rel);
    std::error_code ec;
    if (decoded.back() == '/' || fs::is_directory(candidate, ec))
        candidate /= fs::path(std::string(defaultDoc));

    // Symbolic links are followed first, then the result must still be inside.
    fs::path canon = fs::weakly_canonical(candidate, ec);
    if (ec)
        return result;
    if (!IsInside(root, canon)) {
        result.Verdict = TDocVerdict::Forbidden;
        return result;
    }
    if (!fs::is_regular_file(canon, ec))
        return result;
    result.Verdict = TDocVerdict::Found;
    result.File = std::move(canon);
    return result;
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
    };
    std::string ext = file.extension().string();
    if (!ext.empty())
        ext = Lower(std::string_view(ext).substr(1));
    for (const auto& e : table)
        if (ext == e.Ext)
            return e.Type;
    return "application/binary";
}
