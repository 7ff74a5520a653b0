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
    return fs::path(site.DocDir ? site.DocDir() : std::string()) / site.UploadName;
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

EFCreateError CreateError(const fs::path& name, const std::system_error& error)
{
    return EFCreateError("Cannot create file \"" + name.string() + "\". " + error.code().message());
}

// An upload as its body streams in: written aside in the upload folder as it
// arrives and named when whole, so a cut-off or failed upload leaves no
// file. The disk check runs before the first byte is written and before
// each piece. Finish runs on the core thread and answers.
class TUpload : public THttpBodySink {
public:
    virtual void Finish(TMyHttpConnection& client) = 0;
};

// application/binary: the path names the file, which the upload replaces.
class TBinaryUpload final : public TUpload {
public:
    TBinaryUpload(const TPostSite& site, const THttpConnection& client)
        : FName(qbUploadName(client.Path)), FFolder(UploadFolder(site)), FReserve(site.DiskReserve)
    {
        if (!qbUploadNameAllowed(FName)) {
            FStatus = 403;
        } else if (!qbDiskHasRoom(FFolder, std::uint64_t(client.RequestContentLength), FReserve)) {
            FStatus = 507;
        } else {
            try {
                fs::create_directories(FFolder);
                FStaged.emplace(FFolder, 0644);
            } catch (const std::exception&) {
                FStatus = 500;
            }
        }
    }

    void Write(std::string_view bytes) override
    {
        if (FStatus != 0) return;
        if (!qbDiskHasRoom(FFolder, bytes.size(), FReserve)) return Fail(507);
        try {
            FStaged->Write(bytes);
        } catch (const std::exception&) {
            Fail(500);
        }
    }

    void Finish(TMyHttpConnection& client) override
    {
        if (FStatus != 0) return client.AnswerPage(FStatus);
        try {
            // Renamed over the name, so a failed upload leaves the file it
            // was to replace as it was.
            FStaged->Close(false);
            FStaged->Replace(FFolder / FName);
        } catch (const std::exception&) {
            return client.AnswerPage(500);
        }
        client.Answer(200, "text/html",
                      "<HTML><HEAD><TITLE>ICS WebServer Form Demo</TITLE></HEAD>\r\n"
                      "<BODY><H2>Your file has been saved1:</H2>\r\n<P>Filename = &quot;" +
                          qbTextToHtml(FName) + "&quot;</P>" + FileLinks());
    }

private:
    void Fail(int status)
    {
        FStatus = status;
        FStaged.reset();
    }

    const std::string FName;
    const fs::path FFolder;
    const std::uint64_t FReserve;
    int FStatus = 0;  // the refusal, once there is one
    std::optional<TStagedFile> FStaged;
};

// multipart/form-data: the first part named "File" is the file, named by
// its file name without the client's folder, under the first free suffixed
// name; it never replaces a file. Other parts are read past.
class TMultipartUpload final : public TUpload {
public:
    TMultipartUpload(const TPostSite& site, const THttpConnection& client)
        : FFolder(UploadFolder(site)), FReserve(site.DiskReserve)
    {
        // A multipart upload names its file inside the body, never in the path.
        if (!qbUploadName(client.Path).empty()) {
            FRefused = true;
            return;
        }
        try {
            FReader.emplace(client.RequestContentType);
        } catch (const std::exception& error) {
            FError = ErrorText(error);
            return;
        }
        FReader->OnPart = [this](const TMultipartPart& part, std::uint64_t) {
            FInFile = !FFound && SameText(part.Name, "File");
            if (!FInFile) return;
            FFound = true;
            FFileName = part.FileName;
            const std::size_t cut = FFileName.find_last_of("\\:");
            if (cut != std::string::npos) FFileName.erase(0, cut + 1);
        };
        FReader->OnData = [this](std::string_view bytes) {
            if (FInFile) Store(bytes);
        };
        FReader->OnPartEnd = [this](std::uint64_t) { FInFile = false; };
    }

    void Write(std::string_view bytes) override
    {
        if (FRefused || !FError.empty()) return;
        try {
            FReader->Feed(bytes);
        } catch (const std::exception& error) {
            Failed(ErrorText(error));
        }
    }

    void Finish(TMyHttpConnection& client) override
    {
        if (FRefused) return client.AnswerPage(403);
        std::string errorText = FError;
        if (errorText.empty()) {
            try {
                FReader->Finish();
            } catch (const std::exception& error) {
                errorText = ErrorText(error);
            }
        }
        if (!errorText.empty()) FFileName.clear();  // a body not well-formed names no file
        else if (!FFound) errorText = "Missing file";
        else if (FFileName.empty()) errorText = "Missing file name";
        else if (FSize == 0) errorText = "Empty file";
        else if (!qbUploadNameAllowed(FFileName)) return client.AnswerPage(403);
        else if (!FStoreError.empty()) errorText = FStoreError;
        else errorText = Claim();
        if (errorText.empty()) return client.Answer(200, "text/html", kUploadSuccess);
        client.Answer(200, "text/html",
                      "<HTML><HEAD><TITLE>ICS WebServer Upload Demo Error</TITLE></HEAD>\r\n"
                      "<BODY><H2>ERROR:</H2>\r\n<P>Filename = &quot;" +
                          qbTextToHtml(FFileName) + "&quot;</P><P>" + qbTextToHtml(errorText) + "</P>" +
                          FileLinks());
    }

private:
    void Failed(std::string text)
    {
        FError = std::move(text);
        FStaged.reset();
    }

    // The file part's next bytes. A file name that will be refused stores
    // nothing; its size still tells an empty file.
    void Store(std::string_view bytes)
    {
        FSize += bytes.size();
        if (!FStoreError.empty() || FFileName.empty() || !qbUploadNameAllowed(FFileName)) return;
        if (!qbDiskHasRoom(FFolder, bytes.size(), FReserve)) {
            FStoreError = "Not enough disk space";
            FStaged.reset();
            return;
        }
        try {
            if (!FStaged) {
                fs::create_directories(FFolder);
                try {
                    FStaged.emplace(FFolder, 0644);
                } catch (const std::system_error& error) {
                    throw CreateError(FFolder / FFileName, error);
                }
            }
            try {
                FStaged->Write(bytes);
            } catch (const std::system_error& error) {
                throw EWriteError("Stream write error: " + error.code().message());
            }
        } catch (const std::exception& error) {
            FStoreError = ErrorText(error);
            FStaged.reset();
        }
    }

    // Gives the written file a name that nothing holds yet: the file name,
    // else the first free suffixed one. The error text, empty when stored.
    std::string Claim()
    {
        const fs::path target = FFolder / FFileName;
        try {
            FStaged->Close(false);
        } catch (const std::system_error& error) {
            return ErrorText(EWriteError("Stream write error: " + error.code().message()));
        }
        for (int counter = 0; counter <= kMaxSuffix; ++counter) {
            const fs::path candidate = counter == 0 ? target : qbSuffixedName(target, counter);
            try {
                if (FStaged->Claim(candidate)) return {};
            } catch (const std::system_error& error) {
                return ErrorText(CreateError(candidate, error));
            }
        }
        return "No free file name";
    }

    const fs::path FFolder;
    const std::uint64_t FReserve;
    bool FRefused = false;
    std::optional<TMultipartReader> FReader;
    std::string FError;            // the body is not well-formed (or names no boundary)
    bool FFound = false, FInFile = false;
    std::string FFileName;
    std::uint64_t FSize = 0;
    std::string FStoreError;       // the file could not be written
    std::optional<TStagedFile> FStaged;
};

// Another content type: the body is read past and refused.
class TRefusedUpload final : public TUpload {
public:
    void Write(std::string_view) override {}
    void Finish(TMyHttpConnection& client) override { client.AnswerPage(403); }
};

// The upload for a POST's content type.
std::unique_ptr<TUpload> NewUpload(const TPostSite& site, const THttpConnection& client)
{
    const std::string& type = client.RequestContentType;
    if (type.find("multipart/form-data") != std::string::npos) return std::make_unique<TMultipartUpload>(site, client);
    if (SameText(type, "application/binary")) return std::make_unique<TBinaryUpload>(site, client);
    return std::make_unique<TRefusedUpload>();
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

void qbBindPostHandlers(THttpServer& listener, TPostSite site)
{
    listener.ClientClass = [] { return std::make_unique<TMyHttpConnection>(); };
    // The handler lives inside the listener, so the listener outlives it.
    site.DocDir = [&listener] { return listener.Settings.DocDir; };
    listener.OnPostDocument = [site](THttpConnection& client, THttpGetFlag& flags) {
        HttpServerPostDocument(client, flags);
        // An upload goes to its folder as it arrives; a form post is read whole.
        if (flags == THttpGetFlag::hgAcceptData && !SameText(client.Path, kFormHandlerPath))
            client.BodySink = NewUpload(site, client);
    };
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
    const bool streamed = client.BodySink != nullptr;
    if (client.FDataLen != client.RequestContentLength || client.FDataLen < 1 || client.FDataLen > kMaxPostedBody ||
        (!streamed && client.FPostedRawData.size() <= static_cast<std::size_t>(client.FDataLen)))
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
    const std::string peer = site.ClientAddress ? site.ClientAddress(client) : client.PeerAddr();
    const std::string line = qbFormHandlerLine(LocalNow(), first, last, peer);
    if (!qbDiskHasRoom(site.FormFile.parent_path(), line.size(), site.DiskReserve)) return client.AnswerPage(507);
    if (!AppendToFormFile(site.FormFile, line)) return client.AnswerPage(500);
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
    auto* upload = dynamic_cast<TUpload*>(client.BodySink.get());
    std::unique_ptr<TUpload> made;
    if (!upload) {
        // A body read whole is stored the same way, from memory.
        made = NewUpload(site, client);
        made->Write(Body(client));
        upload = made.get();
    }
    upload->Finish(client);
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
