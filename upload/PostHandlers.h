#pragma once
// POST requests: admission of the body, the form handler that appends to
// "FormHandler.txt", and file uploads into the "upload" folder.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "HttpServer.h"

// The largest body admitted (60 MiB).
constexpr std::int64_t kMaxPostedBody = 62914560;

// The per-connection object of the listener. The body buffer and its length
// (FPostedRawData, FDataLen) and the body's sink are the base class's.
class TMyHttpConnection : public THttpConnection {
public:
    // The body as text while the form handler runs; null otherwise.
    const std::string* FPostedDataBuffer = nullptr;
};

// What the handlers need of the host.
struct TPostSite {
    std::filesystem::path FormFile;       // FormHandler.txt, or its node's
    std::function<std::string()> DocDir;  // the listener's document folder, read at each upload
    std::filesystem::path UploadName;     // the upload folder's name in it
    std::uint64_t DiskReserve = 0;        // bytes of the disk posts and uploads leave free
    // Who sent a request (the peer, or the client behind a trusted proxy);
    // the peer when empty.
    std::function<std::string(const THttpConnection&)> ClientAddress;
};

// Binds the POST handlers and the per-connection class to the listener, for
// the form file and upload folder of site (its DocDir is the listener's). An
// upload's body goes to its folder as it arrives (the form handler's is read
// whole). A post or upload that would leave less than site.DiskReserve bytes
// free is refused (507, or the upload error page "Not enough disk space"),
// checked before the first byte is written and before each piece.
void qbBindPostHandlers(THttpServer& listener, TPostSite site);

// OnPostDocument: admits 1..kMaxPostedBody bytes for any path, refuses more
// with 403, leaves the preset answer for an empty body and hg401 alone.
// Nothing is allocated for the body here.
void HttpServerPostDocument(THttpConnection& client, THttpGetFlag& flags);
// OnPostedData: the body is complete (in memory, or taken by the upload's
// sink); routes "/cgi-bin/FormHandler" (any letter case) to the form handler
// and everything else to the upload, which answers.
void HttpServerPostedData(const TPostSite& site, THttpConnection& client);
void ProcessPostedData_FormHandler(const TPostSite& site, TMyHttpConnection& client);
void ProcessPostedData_FileUpload(const TPostSite& site, TMyHttpConnection& client);

// The path without its first nine characters, URL-decoded.
std::string qbUploadName(std::string_view path);
// A name that stays a plain file inside the upload folder: not empty, not
// "." or "..", no "/", "\", ":" and no control character.
bool qbUploadNameAllowed(std::string_view name);
// Control characters written as in a JSON string: tab, line feed and
// carriage return as \t, \n and \r, the other C0 and C1 controls and DEL
// as \u00XX (lower-case hex). Every other character, backslash included,
// stays as it is.
std::string qbEscapeControls(std::string_view text);
// stem + "___" + counter + extension, the extension from the file name's
// last dot: "x.tar.gz" -> "x.tar___1.gz", "README" -> "README___1".
std::filesystem::path qbSuffixedName(const std::filesystem::path& target, int counter);
// "YYYYMMDD HHNNSS first.last@peer" and CR LF: one post is one line, the
// names' control characters written by qbEscapeControls.
std::string qbFormHandlerLine(const std::tm& now, std::string_view first, std::string_view last,
                              std::string_view peer);
