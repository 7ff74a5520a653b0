#include "PostHandlers.h"

#include <quibo/Classes.h>
#include <quibo/TextCoding.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "FormCoding.h"
#include "Multipart.h"
#include "SafeFile.h"

namespace fs = std::filesystem;

namespace {

constexpr char kFormHandlerPath[] = "/cgi-bin/FormHandler";
constexpr char kUploadSuccess[] = R"({"m":"update","o":"this.alert('uploaded!');"})";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr int kMaxSuffix = 9999;

// Serialises appends to FormHandler.txt; held only around one append.
std::mutex GFormFileLock;

class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string_view Body(const THttpConnection& client)
{
    return {client.FPostedRawData.data(), static_cast<std::size_t>(client.FDataLen)};
}

fs::path UploadFolder(const TPostSite& site)
{
    return fs::path(site.DocDir ? site.DocDir() : std::string()) / "upload";
}

std::string ErrorText(const std::exception& error)
{
    const char* name = "Exception";
    if (dynamic_cast<const EMultipartError*>(&error)) name = "EMultipartError";
    else if (dynamic_cast<const EFCreateError*>(&error)) name = "EFCreateError";
    else if (dynamic_cast<const EWriteError*>(&error)) name = "EWriteError";
    else if (dynamic_cast<const fs::filesystem_error*>(&error)) name = "EInOutError";
    else if (dynamic_cast<const std::bad_alloc*>(&error)) name = "EOutOfMemory";
    return std::string(name) + ": " + error.what();
}

// Appends line to the form file, creating it with the UTF-8 mark. A file
// without the mark would take the system code page, which is UTF-8 here,
// so the line's bytes are the same either way.
bool AppendToFormFile(const fs::path& file, const std::string& line)
{
    std::lock_guard lock(GFormFileLock);
    try {
        qbAppendRecord(file, line, kUtf8Mark);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::string FileLinks()
{
    return "<A HREF=\"/formupload.html\">More file upload</A><BR>"
           "<A HREF=\"/demo.html\">Back to demo menu</A><BR>"
           "</BODY>"
           "</HTML>";
}

void UploadBinaryData(const TPostSite& site, TMyHttpConnection& client, const std::string& name)
{
    if (!qbUploadNameAllowed(name)) return client.AnswerPage(403);
    const fs::path folder = UploadFolder(site);
    if (!qbDiskHasRoom(folder, Body(client).size(), site.DiskReserve)) return client.AnswerPage(507);
    try {
        fs::create_directories(folder);
        // Written aside and renamed over the name, so a failed upload leaves
        // the file it was to replace as it was.
        TStagedFile staged(folder, 0644);
        staged.Write(Body(client));
        staged.Close(false);
        staged.Replace(folder / name);
    } catch (const std::exception&) {
        return client.AnswerPage(500);
    }
    client.Answer(200, "text/html",
                        "<HTML><HEAD><TITLE>ICS WebServer Form Demo</TITLE></HEAD>\r\n"
                        "<BODY><H2>Your file has been saved1:</H2>\r\n<P>Filename = &quot;" +
                            qbTextToHtml(name) + "&quot;</P>" + FileLinks());
}

EFCreateError CreateError(const fs::path& name, const std::system_error& error)
{
    return EFCreateError("Cannot create file \"" + name.string() + "\". " + error.code().message());
}

// Saves data at target, or at the first free suffixed name; false when all
// are taken. The data is written aside and then given a name that nothing
// holds yet, so a failed store leaves no file that takes a name and a store
// never replaces a file.
bool SaveUnique(const fs::path& target, std::string_view data)
{
    std::optional<TStagedFile> staged;
    try {
        staged.emplace(target.parent_path(), 0644);
    } catch (const std::system_error& error) {
        throw CreateError(target, error);
    }
    try {
        staged->Write(data);
        staged->Close(false);
    } catch (const std::system_error& error) {
        throw EWriteError("Stream write error: " + error.code().message());
    }
    for (int counter = 0; counter <= kMaxSuffix; ++counter) {
        const fs::path candidate = counter == 0 ? target : qbSuffixedName(target, counter);
        try {
            if (staged->Claim(candidate)) return true;
        } catch (const std::system_error& error) {
            throw CreateError(candidate, error);
        }
    }
    return false;
}

void UploadMultipartFormData(const TPostSite& site, TMyHttpConnection& client, const std::string& name)
{
    // A multipart upload names its file inside the body, never in the path.
    if (!name.empty()) return client.AnswerPage(403);
    std::string errorText, fileName;
    try {
        const auto parts = qbDecodeMultipart(client.RequestContentType, Body(client));
        const auto file =
            std::find_if(parts.begin(), parts.end(), [](const TMultipartPart& p) { return SameText(p.Name, "File"); });
        if (file == parts.end()) {
            errorText = "Missing file";
        } else {
            fileName = file->FileName;
            const std::size_t cut = fileName.find_last_of("\\:");
            if (cut != std::string::npos) fileName.erase(0, cut + 1);
            if (fileName.empty()) {
                errorText = "Missing file name";
            } else if (file->Data.empty()) {
                errorText = "Empty file";
            } else if (!qbUploadNameAllowed(fileName)) {
                return client.AnswerPage(403);
            } else {
                const fs::path folder = UploadFolder(site);
                if (!qbDiskHasRoom(folder, file->Data.size(), site.DiskReserve)) {
                    errorText = "Not enough disk space";
                } else {
                    fs::create_directories(folder);
                    if (!SaveUnique(folder / fileName, file->Data)) errorText = "No free file name";
                }
            }
        }
    } catch (const std::exception& error) {
        errorText = ErrorText(error);
    }
    if (errorText.empty()) return client.Answer(200, "text/html", kUploadSuccess);
    client.Answer(200, "text/html",
                        "<HTML><HEAD><TITLE>ICS WebServer Upload Demo Error</TITLE></HEAD>\r\n"
                        "<BODY><H2>ERROR:</H2>\r\n<P>Filename = &quot;" +
                            qbTextToHtml(fileName) + "&quot;</P><P>" + qbTextToHtml(errorText) + "</P>" +
                            FileLinks());
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

void qbBindPostHandlers(THttpServer& listener, const fs::path& baseFolder, std::uint64_t diskReserve)
{
    listener.ClientClass = [] { return std::make_unique<TMyHttpConnection>(); };
    listener.OnPostDocument = HttpServerPostDocument;
    // The handler lives inside the listener, so the listener outlives it.
    TPostSite site{baseFolder, [&listener] { return listener.Settings.DocDir; }, diskReserve};
    listener.OnPostedData = [site](THttpConnection& client) { HttpServerPostedData(site, client); };
}

void HttpServerPostDocument(THttpConnection& client, THttpGetFlag& flags)
{
    if (flags == THttpGetFlag::hg401) return;
    const std::int64_t length = client.RequestContentLength;
    if (length > kMaxPostedBody) {
        flags = THttpGetFlag::hg403;
        return;
    }
    if (length < 1) return;
    // The listener grows the buffer as the bytes arrive.
    flags = THttpGetFlag::hgAcceptData;
}

void HttpServerPostedData(const TPostSite& site, THttpConnection& client)
{
    // The listener reads exactly the announced length (a surplus is never
    // part of the body); anything else is left unanswered and the
    // connection is closed.
    if (client.FDataLen != client.RequestContentLength || client.FDataLen < 1 || client.FDataLen > kMaxPostedBody ||
        client.FPostedRawData.size() <= static_cast<std::size_t>(client.FDataLen))
        return;
    auto* connection = dynamic_cast<TMyHttpConnection*>(&client);
    if (!connection) return client.AnswerPage(500);
    if (!SameText(client.Path, kFormHandlerPath)) return ProcessPostedData_FileUpload(site, *connection);

    const std::string_view body = Body(client);
    const std::string text = qbAnsiToText(body.substr(0, body.find('\0')));
    connection->FPostedDataBuffer = &text;
    struct TReset {
        TMyHttpConnection* Connection;
        ~TReset() { Connection->FPostedDataBuffer = nullptr; }
    } reset{connection};
    ProcessPostedData_FormHandler(site, *connection);
}

void ProcessPostedData_FormHandler(const TPostSite& site, TMyHttpConnection& client)
{
    const std::string empty;
    const std::string& text = client.FPostedDataBuffer ? *client.FPostedDataBuffer : empty;
    const std::string first = qbExtractFormField(text, "FirstName");
    const std::string last = qbExtractFormField(text, "LastName");
    const std::string& peer = client.PeerAddr();
    const std::string line = qbFormHandlerLine(LocalNow(), first, last, peer);
    if (!qbDiskHasRoom(site.BaseFolder, line.size(), site.DiskReserve)) return client.AnswerPage(507);
    if (!AppendToFormFile(site.BaseFolder / "FormHandler.txt", line)) return client.AnswerPage(500);
    client.Answer(200, "text/html",
                        "<HTML><HEAD><TITLE>ICS WebServer Form Demo</TITLE></HEAD>\r\n"
                        "<BODY><H2>Your data has been recorded:</H2>\r\n<P>" +
                            qbTextToHtml(first) + "." + qbTextToHtml(last) + "@" + qbTextToHtml(peer) +
                            "</P>"
                            "<A HREF=\"/form.html\">More data entry</A><BR>"
                            "<A HREF=\"/FormData.html\">View data file</A><BR>"
                            "<A HREF=\"/demo.html\">Back to demo menu</A><BR>"
                            "</BODY>"
                            "</HTML>");
}

void ProcessPostedData_FileUpload(const TPostSite& site, TMyHttpConnection& client)
{
    const std::string name = qbUploadName(client.Path);
    const std::string& type = client.RequestContentType;
    if (type.find("multipart/form-data") != std::string::npos) return UploadMultipartFormData(site, client, name);
    if (SameText(type, "application/binary")) return UploadBinaryData(site, client, name);
    client.AnswerPage(403);
}

std::string qbUploadName(std::string_view path)
{
    return path.size() <= 9 ? std::string() : qbUrlDecodeText(path.substr(9));
}

bool qbUploadNameAllowed(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || b < 0x20 || b == 0x7F;
    });
}

fs::path qbSuffixedName(const fs::path& target, int counter)
{
    const std::string name = target.filename().string();
    const std::size_t dot = name.rfind('.');
    const std::size_t split = dot == std::string::npos ? name.size() : dot;
    return target.parent_path() / (name.substr(0, split) + "___" + std::to_string(counter) + name.substr(split));
}

std::string qbEscapeControls(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        // C1 controls are two bytes in UTF-8: C2 80 to C2 9F.
        const bool c1 = byte == 0xC2 && (next & 0xE0) == 0x80;
        if (!c1 && byte >= 0x20 && byte != 0x7F) {
            escaped += text[i];
            continue;
        }
        const unsigned code = c1 ? next : byte;
        if (c1) ++i;
        if (code == '\t') escaped += "\\t";
        else if (code == '\n') escaped += "\\n";
        else if (code == '\r') escaped += "\\r";
        else AppendUnicodeEscape(escaped, static_cast<char16_t>(code));
    }
    return escaped;
}

std::string qbFormHandlerLine(const std::tm& now, std::string_view first, std::string_view last,
                              std::string_view peer)
{
    char stamp[32];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S ", &now);
    return std::string(stamp, length) + qbEscapeControls(first) + "." + qbEscapeControls(last) + "@" +
           qbEscapeControls(peer) + "\r\n";
}
