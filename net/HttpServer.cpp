#include "HttpServer.h"

#include "ContentCoding.h"
#include "DocFiles.h"
#include "PeerAddress.h"
#include "log/LogLine.h"

#include <quibo/Executor.h>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <boost/container/small_vector.hpp>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// Client messages travel in the request path, so allow long targets.
constexpr std::uint64_t kHeaderLimit = 1024 * 1024;
// After our last answer on a connection, unread input is drained for a while
// so that closing does not reset the connection before the client read it.
constexpr std::size_t kLingerLimit = 1024 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// A body buffer grows by at least this much, and at most doubles, per read.
constexpr std::size_t kBodyStep = 64 * 1024;
// A kept-alive connection does not hold on to a larger body buffer than this.
constexpr std::size_t kBodyKeep = 1024 * 1024;
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
// A file sent to a fast reader yields the loop after this much, so that one
// large download does not hold up every other connection.
constexpr std::size_t kSendTurn = 4 * 1024 * 1024;

struct TSettings {
    std::filesystem::path Root;
    std::vector<TDocMount> Mounts;
    std::string DefaultDoc;
    std::chrono::seconds Idle{10};
    std::chrono::seconds Xfer{300};
    std::chrono::seconds HeaderTime{20};
    std::chrono::seconds BodyTime{300};
    unsigned MaxRequests = 100;
    std::uint64_t MaxPendingBody = 0;
    std::uint64_t MaxBodyPerPeer = 0;
    unsigned MaxPerPeer = 0;
    std::uint64_t MinSendRate = 0;
    THttpServer::TClientFactory Factory;
    THttpServer::TDocumentFilter Filter;
    THttpServer::TPathFilter HeadToCore;
    THttpServer::TDocumentAliasMap Alias;
    THttpServer::TAnsweredHandler Answered;
};

struct TListening {
    explicit TListening(net::io_context& io) : Acceptor(io), RetryTimer(io) {}
    tcp::acceptor Acceptor;
    net::steady_timer RetryTimer;
    std::shared_ptr<const TSettings> Settings;
};

bool IsHttpParseError(const error_code& ec)
{
    return ec.category() == make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

const char* VersionText(unsigned version)
{
    switch (version) {
    case 11: return "HTTP/1.1";
    case 10: return "HTTP/1.0";
    case 9: return "HTTP/0.9";
    default: return nullptr;
    }
}

void AppendNumber(std::string& out, std::uint64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Only ever read through pread and sendfile, so no read-ahead advice.
void OpenForSending(beast::file_posix& file, const char* path, int flags = 0)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd >= 0)
        file.native_handle(fd);
}

} // namespace

class THttpSession;

struct THttpServer::TImpl : std::enable_shared_from_this<THttpServer::TImpl> {
    // coreLoop: the loop that runs the core's tasks, to run the sockets on;
    // null for a loop and thread of the listener's own.
    TImpl(THttpServer* owner, TExecutor& core, net::io_context* coreLoop);

    // Closes everything; the core thread, once, before the owner goes.
    void Shutdown();
    void EnsureThread();
    template <class F>
    auto RunOnIo(F f) -> decltype(f());
    net::io_context& Loop() { return CoreLoop ? *CoreLoop : *Io; }
    // Hands a request stage to the core thread; with a loop of its own the
    // listener queues it and posts once for everything that is ready.
    void HandToCore(const std::shared_ptr<THttpSession>& session, int stage, THttpGetFlag flag);
    void RunReady();
    std::string Listen(std::shared_ptr<const TSettings> settings, const tcp::endpoint& ep, int backlog);
    void CloseListening();
    void Accept(const std::shared_ptr<TListening>& l);
    unsigned PeerCount(const std::string& peer) const
    {
        const auto it = Peers.find(peer);
        return it == Peers.end() ? 0 : it->second.Clients;
    }

    THttpServer* Owner; // core thread only; null once the server is gone
    TExecutor& Core;
    // Headless, the core thread's own loop runs the sockets: handlers are
    // called straight from the read that completed a request.
    net::io_context* CoreLoop = nullptr;
    // Otherwise a loop and thread of the listener's own.
    std::unique_ptr<net::io_context> Io;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> Work;
    std::thread Thread;

    struct TReady {
        std::weak_ptr<THttpSession> Session;
        int Stage;
        THttpGetFlag Flag;
    };
    std::mutex ReadyMutex;
    std::vector<TReady> Ready; // queued for the core; one post covers them all

    // I/O thread only.
    std::shared_ptr<TListening> Listening;
    std::unordered_map<THttpSession*, std::shared_ptr<THttpSession>> Sessions;
    // What each peer address holds; an entry lives while the peer has a
    // connection open, so a connection may keep a pointer to its own.
    struct TPeer {
        unsigned Clients = 0;
        std::uint64_t BodyBytes = 0;
    };
    std::unordered_map<std::string, TPeer> Peers;
    std::uint64_t BodyBytes = 0; // held by bodies still arriving

    std::atomic<std::uint16_t> BoundPort{0};
    std::atomic<std::uint64_t> Requests{0};
    std::atomic<std::size_t> Clients{0};
};

// One client connection on the I/O side. The registry in TImpl keeps it
// alive; the core thread only ever holds it through a weak pointer, so
// nothing outlives the listener's io_context.
class THttpSession : public std::enable_shared_from_this<THttpSession> {
public:
    enum class TStage { Get, PostHeader, PostedData };

    THttpSession(std::shared_ptr<THttpServer::TImpl> impl, std::shared_ptr<const TSettings> settings,
                 tcp::socket socket, const tcp::endpoint& peer)
        : ImplRef(std::move(impl)), Impl(*ImplRef), Settings(std::move(settings)), IoExec(socket.get_executor()),
          Stream(std::move(socket)), SendTimer(IoExec), Peer(peer), PeerKey(qbPeerAddressText(peer.address()))
    {
    }

    void Begin();
    void Close();
    void RunOnCore(THttpServer::TImpl& impl, TStage stage, THttpGetFlag flag);

private:
    // A completion handler of this connection. It keeps the connection
    // alive, and whatever it throws ends the connection: a failing step
    // never leaves a socket that nobody will close.
    template <class F>
    auto Step(F f);
    void Fail(const char* what);

    void WaitRequest();
    void ReadHeader();
    void ParseHeader();
    void OnHeader(const error_code& ec);
    void Dispatch();
    void ToCore(TStage stage, THttpGetFlag flag);
    void Settle(TStage stage, THttpGetFlag flag, bool failed);
    void AdmitBody();
    void ReadBody();
    void ReadBodySome();
    bool ChargeBody(std::size_t size);
    void ReleaseBody();
    void SendDocument(bool headOnly);
    void SendAnswer(bool headOnly, bool close);
    void SendPage(int statusCode, bool headOnly, bool close);
    template <class Response>
    void Write(std::shared_ptr<Response> res, bool close);
    void WriteHeaderAndFile(bool close);
    void SendFileSome(bool close);
    void AwaitWritable(bool close);
    void CopyFileSome(bool close);
    void FileDone(bool close);
    void AfterWrite(const error_code& ec, bool close);
    void Linger();
    void LingerSome();

    // Keeps the listener's state alive while handlers of this connection
    // are still queued on a loop that outlives the listener object.
    std::shared_ptr<THttpServer::TImpl> ImplRef;
    THttpServer::TImpl& Impl;
    std::shared_ptr<const TSettings> Settings;
    net::any_io_executor IoExec;
    beast::tcp_stream Stream;
    net::steady_timer SendTimer; // silence allowed while a file waits for the socket
    tcp::endpoint Peer;
    std::string PeerKey;
    beast::flat_buffer Buffer;
    // buffer_body only so that a header announcing a body parses; bodies are
    // never read through the parser.
    std::optional<http::request_parser<http::buffer_body>> Parser;
    std::unique_ptr<THttpConnection> Conn;
    unsigned HttpVersion = 11;
    bool KeepAlive = false;
    bool ExpectContinue = false;
    bool Closed = false;
    THttpServer::TImpl::TPeer* PeerEntry = nullptr;
    std::int64_t BodyGot = 0;
    std::uint64_t BodyCharged = 0; // this body's share of Impl.BodyBytes
    std::string CacheControl;      // of the current request's file, when aliased
    // The file being sent: its header text (kept for its capacity), the
    // open file and what is left of it.
    std::string FileHeader;
    TDocValidators FileValidators;
    beast::file_posix File;
    off_t FileOffset = 0;
    std::uint64_t FileLeft = 0;
    bool UseSendfile = true;
    bool AwaitingSocket = false;
    std::array<char, 16384> Scratch{};
    std::size_t Lingered = 0;
    // The answer under way, for OnAnswered.
    bool AnswerOpen = false;
    unsigned AnswerStatus = 0;
    std::uint64_t AnswerBytes = 0;
    std::chrono::steady_clock::time_point RequestTime;
    // However slowly the client takes it, the answer ends by then.
    std::chrono::steady_clock::time_point AnswerDeadline;
    void BeginAnswer(unsigned status, std::uint64_t bytes);
    void EndAnswer();
    // When the client's silence ends the transfer: the transfer time from
    // now, never past the answer's deadline.
    std::chrono::steady_clock::time_point TransferExpiry() const;
};

// ---------------------------------------------------------------------------
// THttpSession

template <class F>
auto THttpSession::Step(F f)
{
    return [self = shared_from_this(), f = std::move(f)](auto&&... args) mutable {
        try {
            f(std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            self->Fail(e.what());
        } catch (...) {
            self->Fail("unknown exception");
        }
    };
}

void THttpSession::Fail(const char* what)
{
    qbLog(ELogLevel::Error, "http connection of " + PeerKey + ": " + what);
    Close();
}

void THttpSession::Begin()
{
    ++Impl.Clients;
    PeerEntry = &Impl.Peers[PeerKey];
    ++PeerEntry->Clients;
    try {
        if (Settings->Factory)
            Conn = Settings->Factory();
        if (!Conn)
            Conn = std::make_unique<THttpConnection>();
    } catch (const std::exception& e) {
        return Fail((std::string("connection factory: ") + e.what()).c_str());
    } catch (...) {
        return Fail("connection factory: unknown exception");
    }
    Conn->FPeerAddr = PeerKey;
    Conn->FPeerPort = Peer.port();
    error_code ec;
    Stream.socket().set_option(tcp::no_delay(true), ec);
    // sendfile(2) must not block the loop.
    Stream.socket().native_non_blocking(true, ec);
    WaitRequest();
}

void THttpSession::WaitRequest()
{
    Conn->ResetRequest();
    if (Buffer.size() > 0) { // pipelined request already here
        ReadHeader();
        return;
    }
    // Idle until the first byte; from then on the transfer time applies.
    Stream.expires_after(Settings->Idle);
    Stream.async_read_some(Buffer.prepare(Scratch.size()), Step([this](const error_code& ec, std::size_t n) {
                               if (ec)
                                   return Close();
                               Buffer.commit(n);
                               ReadHeader();
                           }));
}

void THttpSession::ReadHeader()
{
    Parser.emplace();
    Parser->header_limit(std::uint32_t(kHeaderLimit));
    // The body is never read through the parser; a large POST must not be
    // refused for its size here. (boost::none would compare as "exceeded".)
    Parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // One deadline for the whole header, however slowly it trickles in.
    Stream.expires_after(Settings->HeaderTime);
    ParseHeader();
}

// The header is fed to the parser here rather than through async_read_header,
// so that what the parser throws (a field too long for the message to keep)
// is answered like any other header we refuse.
void THttpSession::ParseHeader()
{
    if (Buffer.size() > 0) {
        error_code ec;
        try {
            Buffer.consume(Parser->put(Buffer.data(), ec));
        } catch (const std::length_error&) {
            ec = http::error::header_limit;
        }
        if (ec != http::error::need_more)
            return OnHeader(ec);
    }
    Stream.async_read_some(Buffer.prepare(Scratch.size()), Step([this](const error_code& ec, std::size_t n) {
                               if (ec)
                                   return Close(); // ended or timed out before the header was whole
                               Buffer.commit(n);
                               ParseHeader();
                           }));
}

void THttpSession::OnHeader(const error_code& ec)
{
    if (ec) {
        RequestTime = std::chrono::steady_clock::now();
        if (ec == http::error::header_limit)
            SendPage(431, false, true);
        else if (IsHttpParseError(ec))
            SendPage(400, false, true);
        else
            Close();
        return;
    }
    Dispatch();
}

void THttpSession::Dispatch()
{
    auto& req = Parser->get();
    ++Conn->FRequestCount;
    ++Impl.Requests;
    RequestTime = std::chrono::steady_clock::now();
    HttpVersion = req.version();

    Conn->Method = std::string(req.method_string());
    std::string_view target(req.target().data(), req.target().size());
    auto q = target.find('?');
    Conn->Path = std::string(target.substr(0, q));
    Conn->Params = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
    if (const char* version = VersionText(HttpVersion))
        Conn->Version = version;
    else
        Conn->Version = "HTTP/" + std::to_string(HttpVersion / 10) + "." + std::to_string(HttpVersion % 10);
    for (const auto& field : req) {
        const auto name = field.name_string();
        const auto value = field.value();
        std::string& line = Conn->RequestHeader.emplace_back();
        line.reserve(name.size() + 2 + value.size());
        line.append(name.data(), name.size()).append(": ").append(value.data(), value.size());
    }
    auto length = Parser->content_length();
    Conn->RequestContentLength = length ? std::int64_t(*length) : 0;
    Conn->RequestContentType = std::string(req[http::field::content_type]);
    KeepAlive = req.keep_alive() && Conn->FRequestCount < Settings->MaxRequests;
    ExpectContinue = beast::iequals(req[http::field::expect], "100-continue");
    bool unreadBody = !Parser->is_done();
    const bool known = req.method() == http::verb::get || req.method() == http::verb::head ||
                       req.method() == http::verb::post;
    CacheControl.clear();
    if (known) {
        const auto alias = Settings->Alias ? Settings->Alias(Conn->Path) : std::nullopt;
        if (alias)
            CacheControl = alias->CacheControl;
        Conn->FDocument = LookupDocument(Settings->Root, alias ? alias->Path : Conn->Path, Settings->DefaultDoc,
                                         Settings->Mounts);
    }
    const bool forbidden = Conn->FDocument.Verdict == TDocVerdict::Forbidden;

    switch (req.method()) {
    case http::verb::get:
        if (unreadBody)
            KeepAlive = false;
        ToCore(TStage::Get, forbidden ? THttpGetFlag::hg403 : THttpGetFlag::hgSendDoc);
        return;
    case http::verb::head:
        if (unreadBody)
            KeepAlive = false;
        if (Settings->HeadToCore && Settings->HeadToCore(Conn->Path))
            return ToCore(TStage::Get, forbidden ? THttpGetFlag::hg403 : THttpGetFlag::hgSendDoc);
        SendDocument(true);
        return;
    case http::verb::post:
        // Without a length the end of the body is unknown to the admission.
        if (!length || Parser->chunked())
            return SendPage(411, false, true);
        if (*length > std::uint64_t(INT64_MAX) - 1)
            return SendPage(400, false, true);
        ToCore(TStage::PostHeader, forbidden ? THttpGetFlag::hg403 : THttpGetFlag::hg404);
        return;
    default:
        SendPage(501, false, true);
        return;
    }
}

void THttpSession::ToCore(TStage stage, THttpGetFlag flag)
{
    if (Impl.CoreLoop)
        return RunOnCore(Impl, stage, flag);
    Impl.HandToCore(shared_from_this(), int(stage), flag);
}

// Core thread. The I/O side does not touch Conn until Settle runs.
void THttpSession::RunOnCore(THttpServer::TImpl& impl, TStage stage, THttpGetFlag flag)
{
    bool failed = false;
    try {
        THttpServer* owner = impl.Owner;
        if (owner) {
            switch (stage) {
            case TStage::Get:
                if (owner->OnGetDocument)
                    owner->OnGetDocument(*Conn, flag);
                break;
            case TStage::PostHeader:
                if (owner->OnPostDocument)
                    owner->OnPostDocument(*Conn, flag);
                break;
            case TStage::PostedData:
                if (owner->OnPostedData)
                    owner->OnPostedData(*Conn);
                break;
            }
        }
    } catch (const std::exception& e) {
        qbLog(ELogLevel::Error, "http handler for " + Conn->Method + " " + Conn->Path + ": " + e.what());
        failed = true;
    } catch (...) {
        qbLog(ELogLevel::Error, "http handler for " + Conn->Method + " " + Conn->Path);
        failed = true;
    }
    if (impl.CoreLoop)
        return Settle(stage, flag, failed);
    net::post(IoExec, Step([this, stage, flag, failed] { Settle(stage, flag, failed); }));
}

void THttpSession::Settle(TStage stage, THttpGetFlag flag, bool failed)
{
    if (Closed)
        return;
    if (failed)
        return SendPage(500, false, true);

    switch (stage) {
    case TStage::Get: {
        const bool head = Conn->Method == "HEAD";
        if (Conn->Answered())
            return SendAnswer(head, false);
        switch (flag) {
        case THttpGetFlag::hgSendDoc: return SendDocument(head);
        case THttpGetFlag::hgWillSendMySelf: return Close(); // promised an answer, gave none
        case THttpGetFlag::hg403: return SendPage(403, head, false);
        case THttpGetFlag::hg401: return SendPage(401, head, false);
        default: return SendPage(404, head, false);
        }
    }
    case TStage::PostHeader: {
        bool bodyUnread = Conn->RequestContentLength > 0;
        if (Conn->Answered())
            return SendAnswer(false, bodyUnread);
        switch (flag) {
        case THttpGetFlag::hgAcceptData: return AdmitBody();
        case THttpGetFlag::hgWillSendMySelf: return Close();
        case THttpGetFlag::hg403: return SendPage(403, false, true);
        case THttpGetFlag::hg401: return SendPage(401, false, true);
        default: return SendPage(404, false, true);
        }
    }
    case TStage::PostedData:
        ReleaseBody();
        if (Conn->Answered())
            return SendAnswer(false, false);
        return Close();
    }
}

// A body is charged for the buffer it holds, which grows with what arrives:
// announcing a body costs nothing until its bytes come. One that could
// never fit is refused before its first byte is read.
void THttpSession::AdmitBody()
{
    const auto length = std::uint64_t(Conn->RequestContentLength);
    const auto room = std::min(Settings->MaxPendingBody ? Settings->MaxPendingBody : UINT64_MAX,
                               Settings->MaxBodyPerPeer ? Settings->MaxBodyPerPeer : UINT64_MAX);
    if (length >= room)
        return SendPage(503, false, true);
    auto& body = Conn->FPostedRawData;
    if (body.capacity() > kBodyKeep)
        std::vector<char>().swap(body);
    body.clear();
    Conn->FDataLen = 0;
    BodyGot = 0;
    ReadBody();
}

// Grows this body's charge to size bytes, unless that takes the bodies
// still arriving, or this peer's share of them, past their bound: then the
// body gives back what it holds and is refused.
bool THttpSession::ChargeBody(std::size_t size)
{
    if (size <= BodyCharged)
        return true;
    const std::uint64_t more = size - BodyCharged;
    if ((Settings->MaxPendingBody && Impl.BodyBytes + more > Settings->MaxPendingBody) ||
        (Settings->MaxBodyPerPeer && PeerEntry->BodyBytes + more > Settings->MaxBodyPerPeer)) {
        ReleaseBody();
        return false;
    }
    Impl.BodyBytes += more;
    PeerEntry->BodyBytes += more;
    BodyCharged = size;
    return true;
}

void THttpSession::ReleaseBody()
{
    Impl.BodyBytes -= BodyCharged;
    PeerEntry->BodyBytes -= BodyCharged;
    BodyCharged = 0;
}

void THttpSession::ReadBody()
{
    if (ExpectContinue && Buffer.size() == 0) {
        ExpectContinue = false;
        Stream.expires_after(Settings->Xfer);
        net::async_write(Stream, net::buffer(kContinue, sizeof kContinue - 1),
                         Step([this](const error_code& ec, std::size_t) {
                             if (ec)
                                 return Close();
                             ReadBody();
                         }));
        return;
    }
    // One deadline for the whole body.
    Stream.expires_after(Settings->BodyTime);
    // Bytes that came in with the header go first; the rest is read from the
    // socket straight into the connection's buffer.
    auto& body = Conn->FPostedRawData;
    std::size_t already = std::min<std::size_t>(Buffer.size(), std::size_t(Conn->RequestContentLength));
    if (!ChargeBody(already + 1))
        return SendPage(503, false, true);
    body.resize(already + 1);
    net::buffer_copy(net::buffer(body.data(), already), Buffer.data());
    Buffer.consume(already);
    BodyGot = std::int64_t(already);
    ReadBodySome();
}

// The buffer grows with what has arrived, never from the announced length.
void THttpSession::ReadBodySome()
{
    auto& body = Conn->FPostedRawData;
    const auto got = std::size_t(BodyGot);
    const auto remaining = std::size_t(Conn->RequestContentLength - BodyGot);
    if (remaining == 0) {
        body.resize(got + 1);
        body[got] = 0;
        Conn->FDataLen = BodyGot;
        ToCore(TStage::PostedData, THttpGetFlag::hgAcceptData);
        return;
    }
    const std::size_t step = std::min(remaining, std::max(kBodyStep, got));
    if (body.size() < got + step + 1) {
        if (!ChargeBody(got + step + 1))
            return SendPage(503, false, true);
        body.resize(got + step + 1);
    }
    Stream.async_read_some(net::buffer(body.data() + got, step), Step([this](const error_code& ec, std::size_t n) {
                               if (ec)
                                   return Close(); // nothing is routed
                               BodyGot += std::int64_t(n);
                               ReadBodySome();
                           }));
}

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

    const auto& req = Parser->get();
    const auto field = [&](http::field name) {
        const auto value = req[name];
        return std::string_view(value.data(), value.size());
    };
    // A compressed copy beside the file may stand in for it; a range is
    // always one of the plain file.
    const TCodingsAvailable copies = FreshCopies(doc.File, plainInfo);
    const bool varies = copies.Gzip || copies.Br;
    TContentCoding coding = TContentCoding::Identity;
    if (varies && req.find(http::field::range) == req.end()) {
        boost::container::small_vector<std::string_view, 4> accepted;
        for (auto [it, end] = req.equal_range(http::field::accept_encoding); it != end; ++it)
            accepted.emplace_back(it->value().data(), it->value().size());
        coding = ChooseContentCoding({accepted.data(), accepted.size()}, copies);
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
    const bool notModified =
        NotModified(field(http::field::if_none_match), field(http::field::if_modified_since), validators);
    const auto size = std::uint64_t(info.st_size);

    std::string& h = FileHeader;
    h.clear();
    const char* version = VersionText(HttpVersion);
    h.append(version ? version : "HTTP/1.1");
    h.append(notModified ? " 304 Not Modified\r\n" : " 200 OK\r\n");
    BeginAnswer(notModified ? 304 : 200, headOnly || notModified ? 0 : size);
    h.append("Content-Type: ").append(ContentTypeOf(doc.File)).append("\r\n");
    h.append("Last-Modified: ").append(validators.LastModified).append("\r\n");
    h.append("ETag: ").append(validators.ETag).append("\r\n");
    if (coding != TContentCoding::Identity)
        h.append("Content-Encoding: ").append(ContentCodingName(coding)).append("\r\n");
    if (varies)
        h.append("Vary: Accept-Encoding\r\n");
    if (!CacheControl.empty())
        h.append("Cache-Control: ").append(CacheControl).append("\r\n");
    if (!notModified) {
        h.append("Content-Length: ");
        AppendNumber(h, size);
        h.append("\r\n");
    }
    if (HttpVersion >= 11 && !KeepAlive)
        h.append("Connection: close\r\n");
    else if (HttpVersion < 11 && KeepAlive)
        h.append("Connection: keep-alive\r\n");
    h.append("\r\n");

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

void THttpSession::SendAnswer(bool headOnly, bool close)
{
    auto& answer = Conn->FAnswer;
    bool keep = KeepAlive && !close;
    BeginAnswer(answer.Status, headOnly ? 0 : answer.Body.size());
    auto fill = [&](auto& res) {
        res.version(HttpVersion);
        res.result(answer.Status);
        res.reason(answer.Reason);
        res.set(http::field::content_type, answer.ContentType);
        for (const auto& [name, value] : answer.Fields)
            res.insert(name, value);
        res.keep_alive(keep);
    };
    if (headOnly) {
        auto res = std::make_shared<http::response<http::empty_body>>();
        fill(*res);
        res->content_length(answer.Body.size());
        return Write(std::move(res), !keep);
    }
    auto res = std::make_shared<http::response<http::string_body>>();
    fill(*res);
    res->body() = std::move(answer.Body);
    res->prepare_payload();
    Write(std::move(res), !keep);
}

void THttpSession::SendPage(int statusCode, bool headOnly, bool close)
{
    Conn->AnswerPage(statusCode);
    SendAnswer(headOnly, close);
}

template <class Response>
void THttpSession::Write(std::shared_ptr<Response> res, bool close)
{
    Stream.expires_at(TransferExpiry());
    auto& msg = *res;
    http::async_write(Stream, msg, Step([this, res = std::move(res), close](const error_code& ec, std::size_t n) {
                          AnswerBytes += n;
                          AfterWrite(ec, close);
                      }));
}

void THttpSession::AfterWrite(const error_code& ec, bool close)
{
    EndAnswer();
    if (ec)
        return Close();
    if (close)
        return Linger();
    WaitRequest();
}

void THttpSession::Linger()
{
    error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Lingered = 0;
    Stream.expires_after(kLingerTime);
    LingerSome();
}

void THttpSession::LingerSome()
{
    Stream.async_read_some(net::buffer(Scratch), Step([this](const error_code& ec, std::size_t n) {
        Lingered += n;
        if (ec || Lingered > kLingerLimit)
            return Close();
        LingerSome();
    }));
}

void THttpSession::Close()
{
    if (Closed)
        return;
    Closed = true;
    EndAnswer();
    error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    Stream.close();
    File.close(ignored);
    AwaitingSocket = false;
    SendTimer.cancel();
    --Impl.Clients;
    if (PeerEntry) {
        ReleaseBody();
        if (--PeerEntry->Clients == 0)
            Impl.Peers.erase(PeerKey);
        PeerEntry = nullptr;
    }
    // May drop the last reference; every caller runs inside a handler that
    // still holds one.
    Impl.Sessions.erase(this);
}

void THttpSession::BeginAnswer(unsigned status, std::uint64_t bytes)
{
    AnswerOpen = true;
    AnswerStatus = status;
    AnswerBytes = 0;
    AnswerDeadline = std::chrono::steady_clock::time_point::max();
    if (Settings->MinSendRate > 0)
        AnswerDeadline = std::chrono::steady_clock::now() + Settings->Xfer +
                         std::chrono::seconds(bytes / Settings->MinSendRate);
}

std::chrono::steady_clock::time_point THttpSession::TransferExpiry() const
{
    return std::min(std::chrono::steady_clock::now() + Settings->Xfer, AnswerDeadline);
}

void THttpSession::EndAnswer()
{
    if (!AnswerOpen)
        return;
    AnswerOpen = false;
    if (!Settings->Answered || !Conn)
        return;
    const auto& req = Parser->get();
    const auto field = [&](http::field name) {
        const auto value = req[name];
        return std::string_view(value.data(), value.size());
    };
    const THttpServer::TAnswered answered{*Conn, AnswerStatus, AnswerBytes,
                                          std::chrono::steady_clock::now() - RequestTime,
                                          field(http::field::referer), field(http::field::user_agent)};
    try {
        Settings->Answered(answered);
    } catch (...) {
        // A log that fails must not take the connection with it.
    }
}

// ---------------------------------------------------------------------------
// THttpServer::TImpl

THttpServer::TImpl::TImpl(THttpServer* owner, TExecutor& core, net::io_context* coreLoop)
    : Owner(owner), Core(core), CoreLoop(coreLoop)
{
    if (!CoreLoop)
        Io = std::make_unique<net::io_context>(1);
}

void THttpServer::TImpl::Shutdown()
{
    Owner = nullptr;
    const auto closeAll = [this] {
        CloseListening();
        auto sessions = Sessions;
        for (auto& entry : sessions)
            entry.second->Close();
        Sessions.clear();
        return 0;
    };
    if (CoreLoop) {
        // Handlers still queued on the core's loop hold this state until
        // they have run and seen their connection closed.
        closeAll();
        return;
    }
    if (Thread.joinable()) {
        RunOnIo(closeAll);
        Work.reset();
        Io->stop();
        Thread.join();
    }
    // Handlers still queued (and the sessions they hold) go here.
    Io.reset();
}

void THttpServer::TImpl::EnsureThread()
{
    if (CoreLoop || Thread.joinable())
        return;
    Work.emplace(Io->get_executor());
    Thread = std::thread([io = Io.get()] {
        for (;;) {
            try {
                io->run();
                return;
            } catch (const std::exception& e) {
                qbLog(ELogLevel::Error, std::string("http I/O: ") + e.what());
            } catch (...) {
                qbLog(ELogLevel::Error, "http I/O: unknown exception");
            }
        }
    });
}

void THttpServer::TImpl::HandToCore(const std::shared_ptr<THttpSession>& session, int stage, THttpGetFlag flag)
{
    bool first = false;
    {
        std::lock_guard lock(ReadyMutex);
        first = Ready.empty();
        Ready.push_back({session, stage, flag});
    }
    if (first)
        Core.Post([weak = weak_from_this()] {
            if (auto impl = weak.lock())
                impl->RunReady();
        });
}

// Core thread: every request that was ready when the post ran.
void THttpServer::TImpl::RunReady()
{
    std::vector<TReady> batch;
    {
        std::lock_guard lock(ReadyMutex);
        batch.swap(Ready);
    }
    for (const auto& ready : batch)
        if (auto session = ready.Session.lock())
            session->RunOnCore(*this, THttpSession::TStage(ready.Stage), ready.Flag);
}

template <class F>
auto THttpServer::TImpl::RunOnIo(F f) -> decltype(f())
{
    if (CoreLoop)
        return f(); // the caller is on the core thread, which runs the sockets
    std::promise<decltype(f())> done;
    auto result = done.get_future();
    net::post(*Io, [&] {
        try {
            done.set_value(f());
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    return result.get();
}

void THttpServer::TImpl::CloseListening()
{
    if (!Listening)
        return;
    error_code ignored;
    Listening->Acceptor.close(ignored);
    Listening->RetryTimer.cancel();
    Listening.reset();
    BoundPort = 0;
}

std::string THttpServer::TImpl::Listen(std::shared_ptr<const TSettings> settings, const tcp::endpoint& ep,
                                        int backlog)
{
    CloseListening();
    auto l = std::make_shared<TListening>(Loop());
    l->Settings = std::move(settings);
    error_code ec;
    l->Acceptor.open(ep.protocol(), ec);
    if (!ec) l->Acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) l->Acceptor.bind(ep, ec);
    if (!ec) l->Acceptor.listen(backlog, ec);
    tcp::endpoint bound;
    if (!ec) bound = l->Acceptor.local_endpoint(ec);
    if (ec)
        return ec.message();
    BoundPort = bound.port();
    Listening = l;
    Accept(l);
    return {};
}

void THttpServer::TImpl::Accept(const std::shared_ptr<TListening>& l)
{
    l->Acceptor.async_accept(Loop(), [this, self = shared_from_this(), l](const error_code& ec, tcp::socket socket) {
        if (Listening != l)
            return; // stopped or moved meanwhile
        if (ec) {
            // Out of descriptors and the like: try again shortly instead of spinning.
            l->RetryTimer.expires_after(kAcceptRetry);
            l->RetryTimer.async_wait([this, self, l](const error_code& e) {
                if (!e && Listening == l)
                    Accept(l);
            });
            return;
        }
        error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        const unsigned perPeer = l->Settings->MaxPerPeer;
        if (peerError || (perPeer && PeerCount(qbPeerAddressText(peer.address())) >= perPeer)) {
            socket.close(peerError);
            Accept(l);
            return;
        }
        auto session = std::make_shared<THttpSession>(self, l->Settings, std::move(socket), peer);
        Sessions.emplace(session.get(), session);
        session->Begin();
        Accept(l);
    });
}

// ---------------------------------------------------------------------------
// THttpServer

THttpServer::THttpServer(TExecutor& core) : THttpServer(core, nullptr) {}

THttpServer::THttpServer(TExecutor& core, net::io_context& coreLoop) : THttpServer(core, &coreLoop) {}

THttpServer::THttpServer(TExecutor& core, net::io_context* coreLoop)
    : FImpl(std::make_shared<TImpl>(this, core, coreLoop))
{
    // A file goes out through sendfile(2), which has no MSG_NOSIGNAL: a peer
    // that left must give EPIPE, not end the process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
}

THttpServer::~THttpServer()
{
    FImpl->Shutdown();
    FImpl.reset();
}

int THttpServer::Start()
{
    FLastError.clear();
    std::string_view portText = Port;
    while (!portText.empty() && portText.front() == ' ')
        portText.remove_prefix(1);
    while (!portText.empty() && portText.back() == ' ')
        portText.remove_suffix(1);
    unsigned port = 0;
    auto [end, err] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || err != std::errc() || end != portText.data() + portText.size() || port > 65535) {
        FLastError = "bad port: " + Port;
        Stop();
        return -1;
    }
    error_code ec;
    auto addr = net::ip::make_address(Addr, ec);
    if (ec) {
        FLastError = "bad listen address: " + Addr;
        Stop();
        return -1;
    }

    auto settings = std::make_shared<TSettings>();
    if (!DocDir.empty()) {
        std::error_code fsec;
        settings->Root = std::filesystem::weakly_canonical(std::filesystem::absolute(DocDir, fsec), fsec);
        if (fsec)
            settings->Root.clear();
    }
    for (const auto& [segment, folder] : DocMounts) {
        std::error_code fsec;
        auto root = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, fsec), fsec);
        settings->Mounts.push_back({segment, fsec ? std::filesystem::path() : std::move(root)});
    }
    settings->DefaultDoc = DefaultDoc;
    settings->Idle = std::chrono::seconds(std::max(KeepAliveTimeSec, 1));
    settings->Xfer = std::chrono::seconds(std::max(KeepAliveTimeXferSec, 1));
    settings->HeaderTime = std::chrono::seconds(std::max(HeaderTimeSec, 1));
    settings->BodyTime = std::chrono::seconds(std::max(BodyTimeSec, 1));
    settings->MaxRequests = std::max(MaxRequestsKeepAlive, 1u);
    settings->MaxPendingBody = MaxPendingBodyBytes;
    settings->MaxBodyPerPeer = MaxBodyBytesPerPeer;
    settings->MaxPerPeer = MaxClientsPerPeer;
    settings->MinSendRate = MinSendRateBytes;
    settings->Factory = ClientClass;
    settings->Filter = DocumentFilter;
    settings->HeadToCore = HeadToCore;
    settings->Alias = DocumentAlias;
    settings->Answered = OnAnswered;

    FImpl->EnsureThread();
    tcp::endpoint ep(addr, std::uint16_t(port));
    int backlog = ListenBacklog > 0 ? ListenBacklog : 15;
    try {
        FLastError = FImpl->RunOnIo([&] { return FImpl->Listen(std::move(settings), ep, backlog); });
    } catch (const std::exception& e) {
        FLastError = e.what();
    }
    return FLastError.empty() ? 0 : -1;
}

void THttpServer::Stop()
{
    if (!FImpl->CoreLoop && !FImpl->Thread.joinable())
        return;
    FImpl->RunOnIo([this] {
        FImpl->CloseListening();
        return 0;
    });
}

bool THttpServer::Listening() const
{
    return FImpl->BoundPort != 0;
}

std::uint16_t THttpServer::LocalPort() const
{
    return FImpl->BoundPort;
}

std::uint64_t THttpServer::RequestCount() const
{
    return FImpl->Requests;
}

std::size_t THttpServer::ClientCount() const
{
    return FImpl->Clients;
}
