#include "HttpSession.h"

#include "ChannelOrigin.h"
#include "PeerAddress.h"
#include "ReplyCompression.h"
#include "SafeFields.h"
#include "WsChannel.h"
#include "log/LogLine.h"

#include <quibo/TextCoding.h>

#include <boost/asio/post.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <limits>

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
// A body buffer grows by at least this much, and at most doubles, per read.
constexpr std::size_t kBodyStep = 64 * 1024;
// A kept-alive connection does not hold on to a larger body buffer than this.
constexpr std::size_t kBodyKeep = 1024 * 1024;
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
// What a held long-poll keeps of input that comes meanwhile (a pipelined
// request); beyond it, it stops reading until the poll is answered.
constexpr std::size_t kHoldInput = 64 * 1024;
// A long-poll's answer, as the core's event replies are typed.
constexpr char kPollContentType[] = "text/html";

bool IsHttpParseError(const error_code& ec)
{
    return ec.category() == make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

} // namespace

// A long-poll held on this connection, as its channel's transport.
class THttpSession::TPollHold final : public TChannelTransport {
public:
    TPollHold(std::shared_ptr<THttpServer::TImpl> impl, std::weak_ptr<THttpSession> session)
        : TChannelTransport(std::move(impl)), Session(std::move(session))
    {
    }
    void Write(std::string text) override
    {
        auto session = Session.lock();
        if (session && session->Poll.get() == this)
            return session->PollAnswer(200, std::move(text));
        if (!Early)
            Early = std::move(text);
    }
    void Shut() override
    {
        auto session = Session.lock();
        if (session && session->Poll.get() == this)
            return session->PollAnswer(204, {});
        ShutEarly = true;
    }
    void Ended() { ReportEnded(); }

    std::weak_ptr<THttpSession> Session;
    std::optional<std::string> Early; // sent before the request settled
    bool ShutEarly = false;
};

THttpSession::THttpSession(std::shared_ptr<THttpServer::TImpl> impl, std::shared_ptr<const TActiveSettings> settings,
                           tcp::socket socket, const tcp::endpoint& peer, net::ssl::context* tls)
    : ImplRef(std::move(impl)), Impl(*ImplRef), Settings(std::move(settings)), IoExec(socket.get_executor()),
      Stream(tls ? TClientStream(std::move(socket), *tls) : TClientStream(std::move(socket))), SendTimer(IoExec),
      Peer(peer), PeerKey(qbPeerAddressText(peer.address()))
{
}

void THttpSession::Fail(const char* what)
{
    qbLog(ELogLevel::Error, "http connection of " + PeerKey + ": " + what);
    Close();
}

void THttpSession::Begin()
{
    ++Impl.Clients;
    CountedKey = PeerKey;
    Impl.Peers.Add(CountedKey);
    Counted = true;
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
    if (Stream.IsTls())
        return Handshake();
    WaitRequest();
}

// The connection counts among its peer's from here, and the handshake has
// a deadline of its own: a client that stalls in it holds nothing for long.
void THttpSession::Handshake()
{
    Stream.Tcp().expires_after(Settings->HandshakeTime);
    Stream.Tls()->async_handshake(net::ssl::stream_base::server, Step([this](const error_code& ec) {
                                      if (ec)
                                          return Close();
                                      WaitRequest();
                                  }));
}

void THttpSession::WaitRequest()
{
    Conn->ResetRequest();
    if (Buffer.size() > 0) { // pipelined request already here
        ReadHeader();
        return;
    }
    // Idle until the first byte; from then on the transfer time applies.
    Stream.Tcp().expires_after(Settings->Idle);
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
    Stream.Tcp().expires_after(Settings->HeaderTime);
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

    const auto method = req.method_string();
    Conn->Method.assign(method.data(), method.size());
    std::string_view target(req.target().data(), req.target().size());
    auto q = target.find('?');
    Conn->Path.assign(target.substr(0, q));
    Conn->Params.assign(q == std::string_view::npos ? std::string_view() : target.substr(q + 1));
    if (const char* version = HttpVersionText(HttpVersion))
        Conn->Version = version;
    else
        Conn->Version = "HTTP/" + std::to_string(HttpVersion / 10) + "." + std::to_string(HttpVersion % 10);
    for (const auto& field : req) {
        const auto name = field.name_string();
        const auto value = field.value();
        Conn->RequestFields.push_back({std::string(name.data(), name.size()), std::string(value.data(), value.size())});
    }
    auto length = Parser->content_length();
    Conn->RequestContentLength = length ? std::int64_t(*length) : 0;
    Conn->RequestContentType = std::string(req[http::field::content_type]);
    KeepAlive = req.keep_alive() && Conn->FRequestCount < Settings->MaxRequests;
    const auto expect = req[http::field::expect];
    ExpectContinue = SameText({expect.data(), expect.size()}, "100-continue");
    bool unreadBody = !Parser->is_done();
    if (!CountAgainstClient())
        return SendPage(503, false, true);
    if (Settings->HttpsPort) {
        if (unreadBody)
            KeepAlive = false;
        return RedirectToHttps();
    }
    const bool known = req.method() == http::verb::get || req.method() == http::verb::head ||
                       req.method() == http::verb::post;
    // A push channel's address names no file.
    const bool channel =
        req.method() == http::verb::get && Settings->ChannelPath && Settings->ChannelPath(Conn->Path);
    if (known && !channel)
        LookUp();
    const bool forbidden = Conn->Document().Verdict == TDocVerdict::Forbidden;
    const bool withoutCore = Doc && Doc->WithoutCore;

    switch (req.method()) {
    case http::verb::get:
        if (unreadBody)
            KeepAlive = false;
        if (channel)
            return ChannelRequest();
        if (withoutCore)
            return SendDocument(false);
        ToCore(THttpStage::Get, forbidden ? THttpGetFlag::hg403 : THttpGetFlag::hgSendDoc);
        return;
    case http::verb::head:
        if (unreadBody)
            KeepAlive = false;
        if (!withoutCore && Settings->HeadToCore && Settings->HeadToCore(Conn->Path))
            return ToCore(THttpStage::Get, forbidden ? THttpGetFlag::hg403 : THttpGetFlag::hgSendDoc);
        SendDocument(true);
        return;
    case http::verb::post:
        // Without a length the end of the body is unknown to the admission.
        if (!length || Parser->chunked())
            return SendPage(411, false, true);
        if (*length > std::uint64_t(INT64_MAX) - 1)
            return SendPage(400, false, true);
        ToCore(THttpStage::PostHeader, forbidden ? THttpGetFlag::hg403 : THttpGetFlag::hg404);
        return;
    case http::verb::unknown:
        return SendPage(501, false, true);
    default:
        // A method we know of but serve nowhere.
        Conn->Answer(405, "text/html; charset=utf-8", HttpStatusPage(405), {{"Allow", "GET, HEAD, POST"}});
        return SendAnswer(false, unreadBody);
    }
}

// Behind a trusted proxy every connection comes from the proxy: each
// request's connection counts against the client it is for, so that the
// proxy is not held to one client's share and no client behind it gets
// more than its own. False when that client already holds its share.
bool THttpSession::CountAgainstClient()
{
    if (!Settings->ClientOf || !Counted)
        return true;
    std::string client = Settings->ClientOf(PeerKey, Conn->RequestFields);
    if (client == CountedKey)
        return true;
    Impl.Peers.Remove(CountedKey);
    CountedKey = std::move(client);
    const bool over = Settings->MaxPerPeer && Impl.Peers.Count(CountedKey) >= Settings->MaxPerPeer;
    Impl.Peers.Add(CountedKey);
    return !over;
}

void THttpSession::ToCore(THttpStage stage, THttpGetFlag flag)
{
    Impl.Bridge->ToCore(shared_from_this(), stage, flag);
}

// Core thread. The I/O side does not touch Conn until Settle runs.
void THttpSession::RunOnCore(THttpStage stage, THttpGetFlag flag)
{
    bool failed = false;
    try {
        THttpServer* owner = Impl.Owner;
        if (owner) {
            switch (stage) {
            case THttpStage::Get:
                if (owner->OnGetDocument)
                    owner->OnGetDocument(*Conn, flag);
                break;
            case THttpStage::PostHeader:
                if (owner->OnPostDocument)
                    owner->OnPostDocument(*Conn, flag);
                break;
            case THttpStage::PostedData:
                if (owner->OnPostedData)
                    owner->OnPostedData(*Conn);
                break;
            case THttpStage::Channel:
                OpenChannel(flag);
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
    Impl.Bridge->BackToIo(*this, stage, flag, failed);
}

void THttpSession::PostSettle(THttpStage stage, THttpGetFlag flag, bool failed)
{
    net::post(IoExec, Step([this, stage, flag, failed] { Settle(stage, flag, failed); }));
}

void THttpSession::Settle(THttpStage stage, THttpGetFlag flag, bool failed)
{
    if (Closed || failed)
        ChannelPending.reset(); // its link hears that it ended
    if (Closed)
        return;
    if (failed)
        return SendPage(500, false, true);

    switch (stage) {
    case THttpStage::Get: {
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
    case THttpStage::PostHeader: {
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
    case THttpStage::PostedData:
        ReleaseBody();
        Conn->BodySink.reset();
        if (Conn->Answered())
            return SendAnswer(false, false);
        return Close();
    case THttpStage::Channel:
        return SettleChannel(flag);
    }
}

// I/O side. Only a page of an allowed origin gets as far as the core: a
// WebSocket must say whose page it is (browsers always do); a plain GET
// carries an Origin when it comes from another site's page.
void THttpSession::ChannelRequest()
{
    const auto& req = Parser->get();
    Upgrade = boost::beast::websocket::is_upgrade(req);
    const auto origin = qbHeaderValue(Conn->RequestFields, "Origin");
    const auto host = qbHeaderValue(Conn->RequestFields, "Host");
    if ((Upgrade && !origin) ||
        (origin && !qbOriginAllowed(*origin, host.value_or(std::string_view()), Settings->AllowOrigins)))
        return SendPage(403, false, Upgrade);
    if (Upgrade && (req[http::field::sec_websocket_key].empty() || req[http::field::sec_websocket_version] != "13"))
        return SendPage(400, false, true);
    // A WebSocket handshake whose upgrade a proxy dropped: refused at once,
    // so that the page turns to long polls instead of waiting out a hold.
    if (!Upgrade && !req[http::field::sec_websocket_key].empty())
        return SendPage(400, false, false);
    ToCore(THttpStage::Channel, THttpGetFlag::hgAcceptData);
}

// Core thread: the channel the handler may keep. The I/O side takes it up
// when the request settles.
void THttpSession::OpenChannel(THttpGetFlag& flag)
{
    THttpServer* owner = Impl.Owner;
    if (!owner->OnChannel)
        return Conn->AnswerPage(flag, 404);
    std::shared_ptr<TChannelTransport> transport;
    if (Upgrade)
        transport = std::make_shared<TWsChannel>(ImplRef, Settings, CountedKey);
    else
        transport = std::make_shared<TPollHold>(ImplRef, weak_from_this());
    auto link = std::make_shared<TChannelLink>(ImplRef, transport, !Upgrade);
    transport->Link = link;
    ChannelPending = std::move(transport);
    owner->OnChannel(*Conn, flag, link);
}

void THttpSession::SettleChannel(THttpGetFlag flag)
{
    auto channel = std::move(ChannelPending);
    if (channel && !Conn->Answered() && flag == THttpGetFlag::hgAcceptData) {
        if (Upgrade)
            return HandOver(channel);
        return Hold(std::static_pointer_cast<TPollHold>(channel));
    }
    channel.reset(); // refused: its link hears that it ended
    if (Conn->Answered())
        return SendAnswer(false, Upgrade);
    switch (flag) {
    case THttpGetFlag::hg403: return SendPage(403, false, Upgrade);
    case THttpGetFlag::hg401: return SendPage(401, false, Upgrade);
    default: return SendPage(404, false, Upgrade);
    }
}

// The WebSocket takes the socket and the connection's place among its
// peer's; everything else this connection held (buffers, parser, file
// state) goes with it.
void THttpSession::HandOver(const std::shared_ptr<TChannelTransport>& channel)
{
    BeginAnswer(101, 0);
    EndAnswer();
    auto ws = std::static_pointer_cast<TWsChannel>(channel);
    Stream.Tcp().expires_never(); // the channel keeps its own time
    ws->Open(std::move(Stream), Parser->get());
    Closed = true;
    Counted = false;
    SendTimer.cancel();
    // May drop the last reference; the caller runs inside a handler that
    // still holds one.
    Impl.Sessions.erase(this);
}

void THttpSession::Hold(std::shared_ptr<TPollHold> poll)
{
    Poll = std::move(poll);
    ++Impl.Channels;
    if (Poll->Early)
        return PollAnswer(200, std::move(*Poll->Early));
    if (Poll->ShutEarly)
        return PollAnswer(204, {});
    SendTimer.expires_after(Settings->PollHold);
    SendTimer.async_wait(Step([this, held = Poll.get()](const error_code& ec) {
        if (!ec && Poll.get() == held)
            PollAnswer(204, {});
    }));
    Stream.Tcp().expires_never();
    HoldRead();
}

// A read while the poll is held learns at once when the client leaves.
void THttpSession::HoldRead()
{
    HoldReading = true;
    Stream.async_read_some(Buffer.prepare(Scratch.size()), Step([this](const error_code& ec, std::size_t n) {
                               HoldReading = false;
                               if (!ec)
                                   Buffer.commit(n);
                               if (AnswerWaiting) {
                                   AnswerWaiting = false;
                                   if (!ec || ec == net::error::operation_aborted)
                                       return SendAnswer(false, false);
                                   return Close();
                               }
                               if (ec)
                                   return Close(); // gone: the poll ends with the connection
                               if (Poll && Buffer.size() < kHoldInput)
                                   HoldRead();
                           }));
}

void THttpSession::PollAnswer(unsigned status, std::string text)
{
    if (!Poll)
        return;
    EndPoll();
    SendTimer.cancel();
    if (status == 200)
        Conn->Answer(200, kPollContentType, std::move(text), {{"Cache-Control", "no-store"}});
    else
        Conn->Answer(status, {}, {}, {{"Cache-Control", "no-store"}});
    if (HoldReading) {
        AnswerWaiting = true;
        Stream.socket().cancel();
        return;
    }
    SendAnswer(false, false);
}

void THttpSession::EndPoll()
{
    if (!Poll)
        return;
    --Impl.Channels;
    Poll->Ended();
    Poll.reset();
}

// A body is charged for the buffer it holds, which grows with what arrives:
// announcing a body costs nothing until its bytes come. One that could
// never fit is refused before its first byte is read.
void THttpSession::AdmitBody()
{
    if (!TBodyBudget::CouldFit(std::uint64_t(Conn->RequestContentLength), Settings->BodyLimits))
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
    return Impl.Bodies.Charge(CountedKey, BodyCharged, size, Settings->BodyLimits);
}

void THttpSession::ReleaseBody()
{
    Impl.Bodies.Release(CountedKey, BodyCharged);
}

void THttpSession::ReadBody()
{
    if (ExpectContinue && Buffer.size() == 0) {
        ExpectContinue = false;
        Stream.Tcp().expires_after(Settings->Xfer);
        net::async_write(Stream, net::buffer(kContinue, sizeof kContinue - 1),
                         Step([this](const error_code& ec, std::size_t) {
                             if (ec)
                                 return Close();
                             ReadBody();
                         }));
        return;
    }
    // One deadline for the whole body.
    Stream.Tcp().expires_after(Settings->BodyTime);
    std::size_t already = std::min<std::size_t>(Buffer.size(), std::size_t(Conn->RequestContentLength));
    if (Conn->BodySink) {
        // Streamed: the bytes that came with the header go first, then each
        // piece as it is read; only one piece is held at a time.
        if (!ChargeBody(already))
            return SendPage(503, false, true);
        const net::const_buffer head = Buffer.data();
        if (!SinkWrite({static_cast<const char*>(head.data()), already}))
            return SendPage(500, false, true);
        Buffer.consume(already);
        BodyGot = std::int64_t(already);
        return StreamBodySome();
    }
    // Bytes that came in with the header go first; the rest is read from the
    // socket straight into the connection's buffer.
    auto& body = Conn->FPostedRawData;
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
        ToCore(THttpStage::PostedData, THttpGetFlag::hgAcceptData);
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

bool THttpSession::SinkWrite(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    try {
        Conn->BodySink->Write(bytes);
        return true;
    } catch (const std::exception& e) {
        qbLog(ELogLevel::Error, "http body of " + Conn->Method + " " + Conn->Path + ": " + e.what());
    } catch (...) {
        qbLog(ELogLevel::Error, "http body of " + Conn->Method + " " + Conn->Path);
    }
    Conn->BodySink.reset();
    return false;
}

// A streamed body: one piece read into the connection's buffer (its
// capacity kept small), handed to the sink, then the next.
void THttpSession::StreamBodySome()
{
    auto& piece = Conn->FPostedRawData;
    const auto remaining = std::size_t(Conn->RequestContentLength - BodyGot);
    if (remaining == 0) {
        piece.clear();
        Conn->FDataLen = BodyGot;
        ToCore(THttpStage::PostedData, THttpGetFlag::hgAcceptData);
        return;
    }
    const std::size_t step = std::min(remaining, kBodyStep);
    if (!ChargeBody(std::size_t(BodyGot) + step))
        return SendPage(503, false, true);
    piece.resize(step);
    Stream.async_read_some(net::buffer(piece.data(), step), Step([this](const error_code& ec, std::size_t n) {
                               if (ec) {
                                   Conn->BodySink.reset(); // leaves nothing behind
                                   return Close();
                               }
                               if (!SinkWrite({Conn->FPostedRawData.data(), n}))
                                   return SendPage(500, false, true);
                               BodyGot += std::int64_t(n);
                               StreamBodySome();
                           }));
}

void THttpSession::SendAnswer(bool headOnly, bool close)
{
    auto& answer = Conn->FAnswer;
    bool keep = KeepAlive && !close;
    if (answer.Compressible && !headOnly)
        qbCompressAnswer(Conn->RequestFields, answer.Body, answer.Fields);
    BeginAnswer(answer.Status, headOnly ? 0 : answer.Body.size());
    auto fill = [&](auto& res) {
        res.version(HttpVersion);
        res.result(answer.Status);
        res.reason(HttpReasonPhrase(int(answer.Status)));
        if (!answer.ContentType.empty())
            res.set(http::field::content_type, answer.ContentType);
        for (const auto& field : answer.Fields)
            res.insert(field.Name, field.Value);
        for (const auto& field : Settings->SafeFields)
            res.insert(field.Name, field.Value);
        // What the core answers is made for this request alone.
        if (res.find(http::field::cache_control) == res.end())
            res.set(http::field::cache_control, "no-store");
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

void THttpSession::RedirectToHttps()
{
    const auto host = qbHeaderValue(Conn->RequestFields, "Host");
    const auto& target = Parser->get().target();
    const auto location =
        qbHttpsLocation(host.value_or(std::string_view()), {target.data(), target.size()}, *Settings->HttpsPort);
    if (!location)
        return SendPage(400, false, true);
    Conn->Answer(301, {}, {}, {{"Location", *location}});
    SendAnswer(Conn->Method == "HEAD", false);
}

void THttpSession::SendPage(int statusCode, bool headOnly, bool close)
{
    Conn->AnswerPage(statusCode);
    SendAnswer(headOnly, close);
}

template <class Response>
void THttpSession::Write(std::shared_ptr<Response> res, bool close)
{
    Stream.Tcp().expires_at(TransferExpiry());
    auto& msg = *res;
    http::async_write(Stream, msg, Step([this, res = std::move(res), close](const error_code& ec, std::size_t n) {
                          AnswerBytes += n;
                          AfterWrite(ec, close);
                      }));
}

void THttpSession::AfterWrite(const error_code& ec, bool close)
{
    EndAnswer();
    Doc.reset();
    Sending = nullptr;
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
    Stream.Tcp().expires_after(kLingerTime);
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
    Stream.Tcp().close();
    Doc.reset();
    Sending = nullptr;
    AwaitingSocket = false;
    SendTimer.cancel();
    EndPoll();
    ChannelPending.reset();
    --Impl.Clients;
    if (Counted) {
        ReleaseBody();
        Impl.Peers.Remove(CountedKey);
        Counted = false;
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
        AnswerDeadline = std::chrono::steady_clock::now() + qbTransferAllowance(*Settings, bytes);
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
