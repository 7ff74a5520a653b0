#include "HttpServer.h"

#include "DocFiles.h"

#include <quibo/Executor.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_map>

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

struct TSettings {
    std::filesystem::path Root;
    std::string DefaultDoc;
    std::chrono::seconds Idle{10};
    std::chrono::seconds Xfer{300};
    std::chrono::seconds HeaderTime{20};
    std::chrono::seconds BodyTime{300};
    unsigned MaxRequests = 100;
    std::uint64_t MaxPendingBody = 0;
    unsigned MaxPerPeer = 0;
    THttpServer::TClientFactory Factory;
    THttpServer::TDocumentFilter Filter;
    THttpServer::TPathFilter HeadToCore;
    THttpServer::TDocumentAliasMap Alias;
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

std::string PeerText(const tcp::endpoint& ep)
{
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, addr.to_v6()).to_string();
    return addr.to_string();
}

} // namespace

class THttpSession;

struct THttpServer::TImpl : std::enable_shared_from_this<THttpServer::TImpl> {
    TImpl(THttpServer* owner, TExecutor& core) : Owner(owner), Core(core) {}
    ~TImpl();

    void EnsureThread();
    template <class F>
    auto RunOnIo(F f) -> decltype(f());
    std::string Listen(std::shared_ptr<const TSettings> settings, const tcp::endpoint& ep, int backlog);
    void CloseListening();
    void Accept(const std::shared_ptr<TListening>& l);
    unsigned PeerCount(const std::string& peer) const
    {
        const auto it = PeerClients.find(peer);
        return it == PeerClients.end() ? 0 : it->second;
    }

    THttpServer* Owner; // core thread only; null once the server is gone
    TExecutor& Core;
    std::unique_ptr<net::io_context> Io = std::make_unique<net::io_context>(1);
    std::optional<net::executor_work_guard<net::io_context::executor_type>> Work;
    std::thread Thread;

    // I/O thread only.
    std::shared_ptr<TListening> Listening;
    std::unordered_map<THttpSession*, std::shared_ptr<THttpSession>> Sessions;
    std::unordered_map<std::string, unsigned> PeerClients;
    std::uint64_t PendingBody = 0; // admitted body bytes not yet received

    std::atomic<std::uint16_t> BoundPort{0};
    std::atomic<std::uint64_t> Requests{0};
    std::atomic<std::size_t> Clients{0};
};

// One client connection on the I/O side. The registry in TImpl keeps it
// alive; the core thread only ever holds it through a weak pointer, so
// nothing outlives the listener's io_context.
class THttpSession : public std::enable_shared_from_this<THttpSession> {
public:
    THttpSession(THttpServer::TImpl& impl, std::shared_ptr<const TSettings> settings, tcp::socket socket,
                 const tcp::endpoint& peer)
        : Impl(impl), Settings(std::move(settings)), IoExec(socket.get_executor()), Stream(std::move(socket)),
          Peer(peer), PeerKey(PeerText(peer))
    {
    }

    void Begin();
    void Close();

private:
    enum class TStage { Get, PostHeader, PostedData };

    void WaitRequest();
    void ReadHeader();
    void OnHeader(const error_code& ec);
    void Dispatch();
    void ToCore(TStage stage, THttpGetFlag flag);
    void RunOnCore(THttpServer::TImpl& impl, TStage stage, THttpGetFlag flag);
    void Settle(TStage stage, THttpGetFlag flag, bool failed);
    void AdmitBody();
    void ReadBody();
    void ReadBodySome();
    void Received(std::size_t n);
    void SendDocument(bool headOnly);
    void SendAnswer(bool headOnly, bool close);
    void SendPage(int statusCode, bool headOnly, bool close);
    template <class Response>
    void Write(std::shared_ptr<Response> res, bool close);
    void WriteFileSome(bool close);
    void AfterWrite(const error_code& ec, bool close);
    void Linger();
    void LingerSome();

    THttpServer::TImpl& Impl;
    std::shared_ptr<const TSettings> Settings;
    net::any_io_executor IoExec;
    beast::tcp_stream Stream;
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
    std::int64_t BodyGot = 0;
    std::uint64_t PendingHeld = 0; // this body's share of Impl.PendingBody
    std::string CacheControl;      // of the current request's file, when aliased
    std::optional<http::response<http::file_body>> FileRes;
    std::optional<http::response_serializer<http::file_body>> FileSer;
    std::array<char, 16384> Scratch{};
    std::size_t Lingered = 0;
};

// ---------------------------------------------------------------------------
// THttpSession

void THttpSession::Begin()
{
    ++Impl.Clients;
    ++Impl.PeerClients[PeerKey];
    try {
        if (Settings->Factory)
            Conn = Settings->Factory();
        if (!Conn)
            Conn = std::make_unique<THttpConnection>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[ERROR] http connection factory: %s\n", e.what());
        Close();
        return;
    }
    Conn->FPeerAddr = PeerKey;
    Conn->FPeerPort = Peer.port();
    error_code ec;
    Stream.socket().set_option(tcp::no_delay(true), ec);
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
    Stream.async_read_some(Buffer.prepare(Scratch.size()),
                           [self = shared_from_this()](const error_code& ec, std::size_t n) {
                               if (ec)
                                   return self->Close();
                               self->Buffer.commit(n);
                               self->ReadHeader();
                           });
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
    http::async_read_header(Stream, Buffer, *Parser,
                            [self = shared_from_this()](const error_code& ec, std::size_t) { self->OnHeader(ec); });
}

void THttpSession::OnHeader(const error_code& ec)
{
    if (ec) {
        if (IsHttpParseError(ec))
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
    HttpVersion = req.version();

    Conn->Method = std::string(req.method_string());
    std::string_view target(req.target().data(), req.target().size());
    auto q = target.find('?');
    Conn->Path = std::string(target.substr(0, q));
    Conn->Params = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
    Conn->Version = "HTTP/" + std::to_string(HttpVersion / 10) + "." + std::to_string(HttpVersion % 10);
    for (const auto& field : req)
        Conn->RequestHeader.push_back(std::string(field.name_string()) + ": " + std::string(field.value()));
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
        Conn->FDocument = LookupDocument(Settings->Root, alias ? alias->Path : Conn->Path, Settings->DefaultDoc);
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
    std::weak_ptr<THttpServer::TImpl> weakImpl = Impl.weak_from_this();
    std::weak_ptr<THttpSession> weakSelf = weak_from_this();
    Impl.Core.Post([weakImpl, weakSelf, stage, flag] {
        auto impl = weakImpl.lock();
        if (!impl)
            return;
        if (auto self = weakSelf.lock())
            self->RunOnCore(*impl, stage, flag);
    });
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
        std::fprintf(stderr, "[ERROR] http handler for %s %s: %s\n", Conn->Method.c_str(), Conn->Path.c_str(),
                     e.what());
        failed = true;
    } catch (...) {
        std::fprintf(stderr, "[ERROR] http handler for %s %s\n", Conn->Method.c_str(), Conn->Path.c_str());
        failed = true;
    }
    net::post(IoExec, [self = shared_from_this(), stage, flag, failed] { self->Settle(stage, flag, failed); });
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
        if (Conn->Answered())
            return SendAnswer(false, false);
        return Close();
    }
}

// What a body may make us hold is bounded before its first byte is read.
void THttpSession::AdmitBody()
{
    const auto length = std::uint64_t(Conn->RequestContentLength);
    if (Settings->MaxPendingBody && Impl.PendingBody + length > Settings->MaxPendingBody)
        return SendPage(503, false, true);
    Impl.PendingBody += length;
    PendingHeld = length;
    auto& body = Conn->FPostedRawData;
    if (body.capacity() > kBodyKeep)
        std::vector<char>().swap(body);
    body.clear();
    Conn->FDataLen = 0;
    BodyGot = 0;
    ReadBody();
}

void THttpSession::Received(std::size_t n)
{
    BodyGot += std::int64_t(n);
    const auto released = std::min<std::uint64_t>(n, PendingHeld);
    PendingHeld -= released;
    Impl.PendingBody -= released;
}

void THttpSession::ReadBody()
{
    if (ExpectContinue && Buffer.size() == 0) {
        ExpectContinue = false;
        Stream.expires_after(Settings->Xfer);
        net::async_write(Stream, net::buffer(kContinue, sizeof kContinue - 1),
                         [self = shared_from_this()](const error_code& ec, std::size_t) {
                             if (ec)
                                 return self->Close();
                             self->ReadBody();
                         });
        return;
    }
    // One deadline for the whole body.
    Stream.expires_after(Settings->BodyTime);
    // Bytes that came in with the header go first; the rest is read from the
    // socket straight into the connection's buffer.
    auto& body = Conn->FPostedRawData;
    std::size_t already = std::min<std::size_t>(Buffer.size(), std::size_t(Conn->RequestContentLength));
    body.resize(already + 1);
    net::buffer_copy(net::buffer(body.data(), already), Buffer.data());
    Buffer.consume(already);
    Received(already);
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
    if (body.size() < got + step + 1)
        body.resize(got + step + 1);
    Stream.async_read_some(net::buffer(body.data() + got, step),
                           [self = shared_from_this()](const error_code& ec, std::size_t n) {
                               if (ec)
                                   return self->Close(); // nothing is routed
                               self->Received(n);
                               self->ReadBodySome();
                           });
}

void THttpSession::SendDocument(bool headOnly)
{
    const TDocLookup& doc = Conn->FDocument;
    if (doc.Verdict == TDocVerdict::Forbidden)
        return SendPage(403, headOnly, false);
    const bool sendable = doc.Verdict == TDocVerdict::Found && (!Settings->Filter || Settings->Filter(doc.Relative));
    http::file_body::value_type file;
    error_code ec;
    if (sendable)
        file.open(doc.File.c_str(), beast::file_mode::scan, ec);
    if (!sendable || ec)
        return SendPage(404, headOnly, false);

    std::uint64_t size = file.size();
    const char* type = ContentTypeOf(doc.File);
    const TDocValidators validators = DocValidators(doc.File);
    const auto& req = Parser->get();
    const auto field = [&](http::field name) {
        const auto value = req[name];
        return std::string_view(value.data(), value.size());
    };
    const bool notModified =
        NotModified(field(http::field::if_none_match), field(http::field::if_modified_since), doc.File, validators);
    if (headOnly || notModified) {
        auto res = std::make_shared<http::response<http::empty_body>>(
            notModified ? http::status::not_modified : http::status::ok, HttpVersion);
        res->set(http::field::content_type, type);
        res->set(http::field::last_modified, validators.LastModified);
        res->set(http::field::etag, validators.ETag);
        if (!CacheControl.empty()) res->set(http::field::cache_control, CacheControl);
        if (!notModified) res->content_length(size);
        res->keep_alive(KeepAlive);
        return Write(std::move(res), !KeepAlive);
    }
    FileRes.emplace(std::piecewise_construct, std::make_tuple(std::move(file)),
                    std::make_tuple(http::status::ok, HttpVersion));
    FileRes->set(http::field::content_type, type);
    FileRes->set(http::field::last_modified, validators.LastModified);
    FileRes->set(http::field::etag, validators.ETag);
    if (!CacheControl.empty()) FileRes->set(http::field::cache_control, CacheControl);
    FileRes->content_length(size);
    FileRes->keep_alive(KeepAlive);
    FileSer.emplace(*FileRes);
    WriteFileSome(!KeepAlive);
}

// Written piece by piece so that every piece renews the transfer timeout.
void THttpSession::WriteFileSome(bool close)
{
    Stream.expires_after(Settings->Xfer);
    http::async_write_some(Stream, *FileSer, [self = shared_from_this(), close](const error_code& ec, std::size_t) {
        if (ec || self->FileSer->is_done()) {
            self->FileSer.reset();
            self->FileRes.reset();
            return self->AfterWrite(ec, close);
        }
        self->WriteFileSome(close);
    });
}

void THttpSession::SendAnswer(bool headOnly, bool close)
{
    auto& answer = Conn->FAnswer;
    bool keep = KeepAlive && !close;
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
    Stream.expires_after(Settings->Xfer);
    auto& msg = *res;
    http::async_write(Stream, msg,
                      [self = shared_from_this(), res = std::move(res), close](const error_code& ec, std::size_t) {
                          self->AfterWrite(ec, close);
                      });
}

void THttpSession::AfterWrite(const error_code& ec, bool close)
{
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
    Stream.async_read_some(net::buffer(Scratch), [self = shared_from_this()](const error_code& ec, std::size_t n) {
        self->Lingered += n;
        if (ec || self->Lingered > kLingerLimit)
            return self->Close();
        self->LingerSome();
    });
}

void THttpSession::Close()
{
    if (Closed)
        return;
    Closed = true;
    error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    Stream.close();
    --Impl.Clients;
    Impl.PendingBody -= PendingHeld;
    PendingHeld = 0;
    if (auto peer = Impl.PeerClients.find(PeerKey); peer != Impl.PeerClients.end() && --peer->second == 0)
        Impl.PeerClients.erase(peer);
    // May drop the last reference; every caller runs inside a handler that
    // still holds one.
    Impl.Sessions.erase(this);
}

// ---------------------------------------------------------------------------
// THttpServer::TImpl

THttpServer::TImpl::~TImpl()
{
    if (Thread.joinable()) {
        RunOnIo([this] {
            CloseListening();
            auto sessions = Sessions;
            for (auto& entry : sessions)
                entry.second->Close();
            Sessions.clear();
            return 0;
        });
        Work.reset();
        Io->stop();
        Thread.join();
    }
    // Handlers still queued (and the sessions they hold) go here.
    Io.reset();
}

void THttpServer::TImpl::EnsureThread()
{
    if (Thread.joinable())
        return;
    Work.emplace(Io->get_executor());
    Thread = std::thread([io = Io.get()] {
        for (;;) {
            try {
                io->run();
                return;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[ERROR] http I/O: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "[ERROR] http I/O: unknown exception\n");
            }
        }
    });
}

template <class F>
auto THttpServer::TImpl::RunOnIo(F f) -> decltype(f())
{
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
    auto l = std::make_shared<TListening>(*Io);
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
    l->Acceptor.async_accept(net::make_strand(*Io), [this, l](const error_code& ec, tcp::socket socket) {
        if (Listening != l)
            return; // stopped or moved meanwhile
        if (ec) {
            // Out of descriptors and the like: try again shortly instead of spinning.
            l->RetryTimer.expires_after(kAcceptRetry);
            l->RetryTimer.async_wait([this, l](const error_code& e) {
                if (!e && Listening == l)
                    Accept(l);
            });
            return;
        }
        error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        const unsigned perPeer = l->Settings->MaxPerPeer;
        if (peerError || (perPeer && PeerCount(PeerText(peer)) >= perPeer)) {
            socket.close(peerError);
            Accept(l);
            return;
        }
        auto session = std::make_shared<THttpSession>(*this, l->Settings, std::move(socket), peer);
        Sessions.emplace(session.get(), session);
        session->Begin();
        Accept(l);
    });
}

// ---------------------------------------------------------------------------
// THttpServer

THttpServer::THttpServer(TExecutor& core) : FImpl(std::make_shared<TImpl>(this, core)) {}

THttpServer::~THttpServer()
{
    FImpl->Owner = nullptr;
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
    settings->DefaultDoc = DefaultDoc;
    settings->Idle = std::chrono::seconds(std::max(KeepAliveTimeSec, 1));
    settings->Xfer = std::chrono::seconds(std::max(KeepAliveTimeXferSec, 1));
    settings->HeaderTime = std::chrono::seconds(std::max(HeaderTimeSec, 1));
    settings->BodyTime = std::chrono::seconds(std::max(BodyTimeSec, 1));
    settings->MaxRequests = std::max(MaxRequestsKeepAlive, 1u);
    settings->MaxPendingBody = MaxPendingBodyBytes;
    settings->MaxPerPeer = MaxClientsPerPeer;
    settings->Factory = ClientClass;
    settings->Filter = DocumentFilter;
    settings->HeadToCore = HeadToCore;
    settings->Alias = DocumentAlias;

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
    if (!FImpl->Thread.joinable())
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
