#pragma once
// A push channel over a WebSocket, on the listener's I/O side. It takes the
// connection over from HTTP once the core accepted the upgrade and holds
// only what an open channel needs: the stream, a write deadline, the
// incoming bounds. The connection stays counted among its peer's.
#include "ActiveSettings.h"
#include "ChannelFrames.h"
#include "ChannelLink.h"
#include "ClientStream.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <memory>
#include <optional>
#include <string>

class TWsChannel final : public TChannelTransport, public std::enable_shared_from_this<TWsChannel> {
public:
    // Permessage-deflate is left out: it would cost memory per channel.
    using TStream = boost::beast::websocket::stream<TClientStream, false>;

    // Core thread, when the request reaches the core.
    TWsChannel(std::shared_ptr<THttpServer::TImpl> impl, std::shared_ptr<const TActiveSettings> settings,
               std::string peerKey);

    // I/O side: answers the upgrade on stream and opens the channel; from
    // here the channel holds the connection's place among its peer's.
    void Open(TClientStream stream,
              const boost::beast::http::request<boost::beast::http::buffer_body>& request);
    void Write(std::string text) override;
    void Shut() override;
    // The listener's shutdown: a "going away" close frame when it can go out
    // at once, then the socket closes.
    void Abort();

    void Fail(const char* what);

private:
    template <class F>
    auto Step(F f);
    void Accepted();
    void CloseWith(boost::beast::websocket::close_code code);
    void End();

    THttpServer::TImpl& Impl;
    std::shared_ptr<const TActiveSettings> Settings;
    std::string PeerKey;
    std::optional<TStream> Ws;
    std::optional<boost::asio::steady_timer> WriteTimer; // a message the client does not take ends the channel
    std::optional<TFrameDrain<TStream>> Drain;
    std::string Outgoing;   // the message being written, or sent before the upgrade was answered
    bool EarlyText = false; // Outgoing waits for the upgrade's answer
    bool ShutEarly = false; // closed before the upgrade was answered
    bool Opened = false;               // counted among the listener's
    bool Open_ = false;                // the upgrade answered
    bool Writing = false;
    bool Closing = false;
    bool Done = false;
};
