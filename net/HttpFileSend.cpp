#include "HttpSession.h"

#include "ByteRange.h"
#include "ContentCoding.h"
#include "DocFiles.h"
#include "FileAnswer.h"
#include "OpenFiles.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include <cerrno>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// A file sent to a fast reader yields the loop after this much, so that one
// large download does not hold up every other connection.
constexpr std::size_t kSendTurn = 4 * 1024 * 1024;

} // namespace

// One lookup per request path while its file stays as it was: the open
// files keep what it found. A path that names no file is not looked up.
void THttpSession::LookUp()
{
    static const auto nothing = std::make_shared<const TDocLookup>();
    static const auto refused = [] {
        auto lookup = std::make_shared<TDocLookup>();
        lookup->Verdict = TDocVerdict::Forbidden;
        return lookup;
    }();
    const std::string& path = Conn->Path;
    if (Settings->NamesNoFile && Settings->NamesNoFile(path)) {
        Conn->FDocument = CheckDocumentPath(path) == TDocVerdict::Forbidden ? refused : nothing;
        return;
    }
    Doc = Settings->Files->Find(path, RequestTime);
    if (Doc) {
        Conn->FDocument = Doc->Lookup;
        return;
    }
    const auto alias = Settings->Alias ? Settings->Alias(path) : std::nullopt;
    auto lookup = std::make_shared<const TDocLookup>(
        LookupDocument(Settings->Root, alias ? alias->Path : path, Settings->DefaultDoc, Settings->Mounts));
    Conn->FDocument = lookup;
    if (lookup->Verdict == TDocVerdict::Found && (!Settings->Filter || Settings->Filter(lookup->Relative)))
        Doc = Settings->Files->Add(path, std::move(lookup), alias ? std::string_view(alias->CacheControl) : "",
                                   Settings->WithoutCore && Settings->WithoutCore(path), RequestTime);
}

void THttpSession::SendDocument(bool headOnly)
{
    if (Conn->Document().Verdict == TDocVerdict::Forbidden)
        return SendPage(403, headOnly, false);
    if (!Doc)
        return SendPage(404, headOnly, false);

    const THttpFields& fields = Conn->RequestFields;
    // A compressed copy beside the file may stand in for it; a range is
    // always one of the plain file.
    TContentCoding coding = TContentCoding::Identity;
    if ((Doc->Copies.Gzip || Doc->Copies.Br) && !qbHeaderValue(fields, "Range")) {
        const auto accepted = qbHeaderValues(fields, "Accept-Encoding");
        coding = ChooseContentCoding(accepted, Doc->Copies);
    }
    // A copy that could not be opened as it was looked at: the plain file goes.
    if (!Doc->Files[std::size_t(coding)])
        coding = TContentCoding::Identity;
    Sending = Doc->Files[std::size_t(coding)].get();

    const bool notModified = NotModified(qbHeaderValue(fields, "If-None-Match").value_or(""),
                                         qbHeaderValue(fields, "If-Modified-Since").value_or(""), Sending->Validators);
    // Only a GET of the plain file is served in part; HEAD describes the whole.
    TRangeChoice range;
    const auto rangeAsked = qbHeaderValue(fields, "Range");
    if (rangeAsked && !headOnly && !notModified &&
        qbIfRangeHolds(qbHeaderValue(fields, "If-Range").value_or(""), Sending->Validators))
        range = qbChooseRange(*rangeAsked, Sending->Size);
    if (range.Verdict == TRangeVerdict::Unsatisfiable) {
        Conn->Answer(416, "text/html; charset=utf-8", HttpStatusPage(416),
                     {{"Content-Range", "bytes */" + std::to_string(Sending->Size)}});
        return SendAnswer(false, false);
    }
    auto status = TFileStatus::Whole;
    FileOffset = 0;
    FileLeft = headOnly ? 0 : Sending->Size;
    if (notModified) {
        status = TFileStatus::NotModified;
        FileLeft = 0;
    } else if (range.Verdict == TRangeVerdict::Part) {
        status = TFileStatus::Part;
        FileOffset = off_t(range.First);
        FileLeft = range.Length;
        PartFields = qbPartFields(range.First, range.Length, Sending->Size);
    }
    BeginAnswer(status == TFileStatus::Whole ? 200 : status == TFileStatus::Part ? 206 : 304, FileLeft);
    FileHead = qbFileHead(HttpVersion, KeepAlive, status, Sending->Fields, PartFields);
    WriteHeaderAndFile(!KeepAlive);
}

// A small file goes out with its header in one write; a larger one follows
// its header straight from the page cache.
void THttpSession::WriteHeaderAndFile(bool close)
{
    std::string_view inlined;
    if (FileLeft > 0 && Sending->Fd < 0) {
        inlined = std::string_view(Sending->Bytes).substr(std::size_t(FileOffset), std::size_t(FileLeft));
        FileLeft = 0;
    }
    // sendfile(2) would bypass the encryption.
    UseSendfile = !Stream.IsTls();
    // The head and the file go out in full segments; the cork comes off
    // (and the last segment goes) when the file is done.
    if (FileLeft > 0)
        Cork(true);
    Stream.Tcp().expires_at(TransferExpiry());
    const std::array<net::const_buffer, 7> pieces{FileHead[0], FileHead[1], FileHead[2], FileHead[3],
                                                  net::buffer(Settings->SafeFieldsText), FileHead[4],
                                                  net::buffer(inlined.data(), inlined.size())};
    net::async_write(Stream, pieces, Step([this, close](const error_code& ec, std::size_t n) {
        AnswerBytes += n;
        if (ec)
            return Close();
        if (FileLeft == 0)
            return FileDone(close);
        Stream.Tcp().expires_never();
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
        const ssize_t n = ::sendfile(Stream.socket().native_handle(), Sending->Fd, &FileOffset, want);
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
    const auto n = ::pread(Sending->Fd, Scratch.data(), want, FileOffset);
    if (n <= 0)
        return Close();
    FileOffset += n;
    FileLeft -= std::uint64_t(n);
    Stream.Tcp().expires_at(TransferExpiry());
    net::async_write(Stream, net::buffer(Scratch.data(), std::size_t(n)),
                     Step([this, close](const error_code& ec, std::size_t n) {
                         AnswerBytes += n;
                         if (ec)
                             return Close();
                         Stream.Tcp().expires_never();
                         SendFileSome(close);
                     }));
}

void THttpSession::Cork(bool on)
{
    const int value = on ? 1 : 0;
    const bool set =
        ::setsockopt(Stream.socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0;
    Corked = on && set;
}

void THttpSession::FileDone(bool close)
{
    if (Corked)
        Cork(false);
    FileLeft = 0;
    AfterWrite({}, close);
}
