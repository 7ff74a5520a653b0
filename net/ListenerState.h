#pragma once
// The listener's state behind THttpServer: where its sockets run, the
// listening socket, the open connections and what they hold. Connections
// keep it alive while their handlers are still queued on a loop that
// outlives the listener object.
#include "BodyBudget.h"
#include "HttpAcceptor.h"
#include "HttpCoreBridge.h"
#include "HttpServer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class TChannelLink;
class THttpSession;
class TWsChannel;

struct THttpServer::TImpl : std::enable_shared_from_this<THttpServer::TImpl> {
    TImpl(THttpServer* owner, std::unique_ptr<THttpCoreBridge> bridge);

    // Closes everything; the core thread, once, before the owner goes.
    void Shutdown();
    // I/O side: listens as planned; the reason when it cannot.
    std::string Listen(const TListenPlan& plan);
    // I/O side: a connection the acceptor let in.
    void Accepted(boost::asio::ip::tcp::socket socket, const boost::asio::ip::tcp::endpoint& peer,
                  const std::shared_ptr<const TActiveSettings>& settings);

    THttpServer* Owner; // core thread only; null once the server is gone
    std::unique_ptr<THttpCoreBridge> Bridge;

    // I/O side only.
    TPeerCounts Peers;
    THttpAcceptor Acceptor;
    THttpAcceptor Redirector; // the plain port that sends clients to HTTPS
    // What new TLS connections take; each connection holds on to its own.
    std::shared_ptr<boost::asio::ssl::context> Tls;
    std::unordered_map<THttpSession*, std::shared_ptr<THttpSession>> Sessions;
    TBodyBudget Bodies; // held by bodies still arriving
    std::unordered_map<TWsChannel*, std::shared_ptr<TWsChannel>> WsChannels;
    // What open channels read from their pages goes here, unread.
    std::array<char, 4096> Discard{};

    // Core thread only: the channels' links that have not ended.
    std::unordered_set<TChannelLink*> Links;

    std::atomic<std::uint64_t> Requests{0};
    std::atomic<std::size_t> Clients{0};
    std::atomic<std::size_t> Channels{0}; // open WebSockets and held long-polls
};
