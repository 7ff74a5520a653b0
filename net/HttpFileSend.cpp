#include "HttpSession.h"

#include "ContentCoding.h"
#include "DocFiles.h"
#include "FileAnswer.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <boost/asio/post.hpp>

#include <cerrno>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// A file sent to a fast reader yields the loop after this much, so that one
// large download does not hold up every other connection.
constexpr std::size_t kSendTurn = 4 * 1024 * 1024;

// Only ever read through pread and sendfile, so no read-ahead advice.
void OpenForSending(beast::file_posix& file, const char* path, int flags = 0)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd >= 0)
        file.native_handle(fd);
}

} // namespace

void THttpSession::SendDocument(bool headOnly)
{
    const TDocLookup& doc = Conn->FDocument;
    if (doc.Verdict == TDocVerdict::Forbidden)
        return SendPage(403, headOnly, false);
    const bool sendable = doc.Verdict == TDocVerdict::Found && (!Settings->Filter || Settings->Filter(doc.Relative));
    beast::file_posix plain;
    struct stat plainInfo {};
    if (sendable)
        OpenForSending(plain, doc.File.c_str());
    if (!sendable || !plain.is_open() || ::fstat(plain.native_handle(), &plainInfo) != 0 || !S_ISREG(plainInfo.st_mode))
        return SendPage(404, headOnly, false);

    const THttpFields& fields = Conn->RequestFields;
    // A compressed copy beside the file may stand in for it; a range is
    // always one of the plain file.
    const TCodingsAvailable copies = FreshCopies(doc.File, plainInfo);
    const bool varies = copies.Gzip || copies.Br;
    TContentCoding coding = TContentCoding::Identity;
    if (varies && !qbHeaderValue(fields, "Range")) {
        const auto accepted = qbHeaderValues(fields, "Accept-Encoding");
        coding = ChooseContentCoding(accepted, copies);
    }
    File = std::move(plain);
    struct stat info = plainInfo;
    if (coding != TContentCoding::Identity) {
        std::string copyName = doc.File.native();
        copyName.append(ContentCodingSuffix(coding));
        beast::file_posix copy;
        struct stat copyInfo {};
        // The lookup vetted the plain file's path, not the copy's: a copy
        // that is a link could lead anywhere, so it is never followed.
        OpenForSending(copy, copyName.c_str(), O_NOFOLLOW);
        // Unreadable, or replaced since it was looked at: the plain file goes.
        if (copy.is_open() && ::fstat(copy.native_handle(), &copyInfo) == 0 && S_ISREG(copyInfo.st_mode) &&
            CopyIsFresh(copyInfo, plainInfo)) {
            File = std::move(copy);
            info = copyInfo;
        } else {
            coding = TContentCoding::Identity;
        }
    }

    TDocValidators& validators = FileValidators;
    FillDocValidators(validators, info, coding);
    const bool notModified = NotModified(qbHeaderValue(fields, "If-None-Match").value_or(""),
                                         qbHeaderValue(fields, "If-Modified-Since").value_or(""), validators);
    const auto size = std::uint64_t(info.st_size);

    BeginAnswer(notModified ? 304 : 200, headOnly || notModified ? 0 : size);
    // A version without a name is answered as 1.1.
    qbHeadText(qbFileAnswerHead({HttpVersionText(HttpVersion) ? HttpVersion : 11, KeepAlive, notModified,
                                 ContentTypeOf(doc.File), &validators, coding, varies, CacheControl, size}),
               FileHeader);

    if (headOnly || notModified)
        FileLeft = 0;
    else
        FileLeft = size;
    FileOffset = 0;
    WriteHeaderAndFile(!KeepAlive);
}

// A file that fits goes out with its header in one write; a larger one
// follows its header straight from the page cache.
void THttpSession::WriteHeaderAndFile(bool close)
{
    std::size_t inlined = 0;
    if (FileLeft > 0 && FileLeft <= Scratch.size()) {
        const auto n = ::pread(File.native_handle(), Scratch.data(), std::size_t(FileLeft), 0);
        if (n != ssize_t(FileLeft))
            return Close(); // the file shrank under us; its length is promised
        inlined = std::size_t(n);
        FileLeft = 0;
    }
    if (FileLeft == 0) {
        error_code ignored;
        File.close(ignored);
    }
    UseSendfile = true;
    Stream.expires_at(TransferExpiry());
    const std::array<net::const_buffer, 2> pieces{net::buffer(FileHeader), net::buffer(Scratch.data(), inlined)};
    net::async_write(Stream, pieces, Step([this, close](const error_code& ec, std::size_t n) {
        AnswerBytes += n;
        if (ec)
            return Close();
        if (FileLeft == 0)
            return FileDone(close);
        Stream.expires_never();
        SendFileSome(close);
    }));
}

void THttpSession::SendFileSome(bool close)
{
    // A closed connection's descriptor number may already be someone else's.
    if (Closed)
        return;
    std::size_t turn = 0;
    while (FileLeft > 0) {
        if (!UseSendfile)
            return CopyFileSome(close);
        const auto want = std::size_t(std::min<std::uint64_t>(FileLeft, kSendTurn));
        const ssize_t n = ::sendfile(Stream.socket().native_handle(), File.native_handle(), &FileOffset, want);
        if (n > 0) {
            FileLeft -= std::uint64_t(n);
            AnswerBytes += std::uint64_t(n);
            turn += std::size_t(n);
            if (FileLeft > 0 && turn >= kSendTurn) {
                net::post(IoExec, Step([this, close] { SendFileSome(close); }));
                return;
            }
            continue;
        }
        if (n == 0)
            return Close(); // the file shrank under us
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return AwaitWritable(close);
        if (errno == EINVAL || errno == ENOSYS) {
            UseSendfile = false; // a file system sendfile cannot read from
            continue;
        }
        return Close();
    }
    FileDone(close);
}

// A reader that does not take the bytes gets the transfer time, renewed
// whenever it takes some but never past the answer's deadline, and then
// loses the connection.
void THttpSession::AwaitWritable(bool close)
{
    AwaitingSocket = true;
    SendTimer.expires_at(TransferExpiry());
    SendTimer.async_wait(Step([this](const error_code& ec) {
        if (!ec && AwaitingSocket)
            Close();
    }));
    Stream.socket().async_wait(tcp::socket::wait_write, Step([this, close](const error_code& ec) {
        AwaitingSocket = false;
        SendTimer.cancel();
        if (ec)
            return Close();
        SendFileSome(close);
    }));
}

void THttpSession::CopyFileSome(bool close)
{
    const auto want = std::size_t(std::min<std::uint64_t>(FileLeft, Scratch.size()));
    const auto n = ::pread(File.native_handle(), Scratch.data(), want, FileOffset);
    if (n <= 0)
        return Close();
    FileOffset += n;
    FileLeft -= std::uint64_t(n);
    Stream.expires_at(TransferExpiry());
    net::async_write(Stream, net::buffer(Scratch.data(), std::size_t(n)),
                     Step([this, close](const error_code& ec, std::size_t n) {
                         AnswerBytes += n;
                         if (ec)
                             return Close();
                         Stream.expires_never();
                         SendFileSome(close);
                     }));
}

void THttpSession::FileDone(bool close)
{
    error_code ignored;
    File.close(ignored);
    FileLeft = 0;
    AfterWrite({}, close);
}
