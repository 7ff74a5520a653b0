#include "WsChannel.h"

#include "GuardedStep.h"
#include "ListenerState.h"
#include "log/LogLine.h"

#include <boost/asio/write.hpp>

#include <utility>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {
// How long the upgrade's answer and a closing handshake may take.
constexpr auto kHandshakeTime = std::chrono::seconds(10);
} // namespace

TWsChannel::TWsChannel(std::shared_ptr<THttpServer::TImpl> impl, std::shared_ptr<const TActiveSettings> settings,
                       std::string peerKey)
    : TChannelTransport(std::move(impl)), Impl(*ImplRef), Settings(std::move(settings)), PeerKey(std::move(peerKey))
{
}

template <class F>
auto TWsChannel::Step(F f)
{
    return qbGuardedStep(shared_from_this(), std::move(f));
}

void TWsChannel::Fail(const char* what)
{
    qbLog(ELogLevel::Error, "push channel of " + PeerKey + ": " + what);
    End();
}

void TWsChannel::Open(TClientStream stream, const http::request<http::buffer_body>& request)
{
    Ws.emplace(std::move(stream));
    Drain.emplace(*Ws, Settings->Frames, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->CloseWith(websocket::close_code::policy_error);
    });
    Opened = true;
    ++Impl.Channels;
    Impl.WsChannels.emplace(this, shared_from_this());

    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = kHandshakeTime;
    // Pinged after one interval of silence, closed after the next.
    timeout.idle_timeout = 2 * Settings->Ping;
    timeout.keep_alive_pings = true;
    Ws->set_option(timeout);
    Ws->set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
        res.erase(http::field::server); // the listener names no software
    }));
    Ws->auto_fragment(false);
    Ws->text(true);
    Ws->async_accept(request, Step([this](const error_code& ec) {
        if (ec)
            return End();
        Accepted();
    }));
}

void TWsChannel::Accepted()
{
    Open_ = true;
    // The step holds the channel for every pending read.
    Drain->Start(nullptr, net::buffer(Impl.Discard), Step([this](const error_code&) { End(); }));
    if (ShutEarly)
        return CloseWith(websocket::close_code::going_away);
    if (EarlyText)
        Write(std::exchange(Outgoing, {}));
}

void TWsChannel::Write(std::string text)
{
    if (Done || Closing)
        return; // the link learns of the end on its own
    if (!Open_) {
        Outgoing = std::move(text);
        EarlyText = true;
        return;
    }
    EarlyText = false;
    Outgoing = std::move(text);
    Writing = true;
    // Held only while a message is under way: an idle channel keeps none.
    WriteTimer.emplace(Ws->get_executor());
    WriteTimer->expires_after(qbTransferAllowance(*Settings, Outgoing.size()));
    WriteTimer->async_wait([weak = weak_from_this()](const error_code& ec) {
        if (auto self = weak.lock(); self && !ec)
            self->End();
    });
    Ws->async_write(net::buffer(Outgoing), Step([this](const error_code& ec, std::size_t) {
        Writing = false;
        WriteTimer.reset();
        std::string().swap(Outgoing);
        if (ec)
            return End();
        ReportWritable();
    }));
}

void TWsChannel::Shut()
{
    if (Done)
        return;
    if (!Open_) {
        ShutEarly = true;
        return;
    }
    CloseWith(websocket::close_code::going_away);
}

void TWsChannel::CloseWith(websocket::close_code code)
{
    if (Closing || Done)
        return;
    Closing = true;
    Ws->async_close(code, Step([this](const error_code&) { End(); }));
}

void TWsChannel::Abort()
{
    if (Done)
        return;
    if (Open_ && !Writing && !Closing && !Ws->next_layer().IsTls()) {
        // FIN + close, two bytes of payload: 1001, going away. Written only
        // between messages, unencrypted and if it fits at once; the loop
        // will not run to finish a handshake.
        static constexpr unsigned char kGoingAway[] = {0x88, 0x02, 0x03, 0xE9};
        error_code ec;
        Ws->next_layer().socket().non_blocking(true, ec);
        if (!ec)
            Ws->next_layer().socket().write_some(net::buffer(kGoingAway), ec);
    }
    End();
}

void TWsChannel::End()
{
    if (Done)
        return;
    Done = true;
    error_code ignored;
    WriteTimer.reset();
    if (Ws) {
        Ws->next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Ws->next_layer().socket().close(ignored);
    }
    if (Opened) {
        Opened = false;
        --Impl.Channels;
        --Impl.Clients;
        Impl.Peers.Remove(PeerKey);
    }
    ReportEnded();
    // May drop the last reference; every caller runs inside a handler that
    // still holds one, or holds one itself.
    Impl.WsChannels.erase(this);
}
