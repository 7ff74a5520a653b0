#pragma once
// The listening socket: accepts connections and closes at once those from a
// peer address that already holds its share of them.
#include "ActiveSettings.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

// Open connections per peer address.
class TPeerCounts {
public:
    unsigned Count(const std::string& peer) const
    {
        const auto it = FCounts.find(peer);
        return it == FCounts.end() ? 0 : it->second;
    }
    void Add(const std::string& peer) { ++FCounts[peer]; }
    void Remove(const std::string& peer)
    {
        const auto it = FCounts.find(peer);
        if (it != FCounts.end() && --it->second == 0)
            FCounts.erase(it);
    }

private:
    std::unordered_map<std::string, unsigned> FCounts; // only peers with a connection open
};

class THttpAcceptor {
public:
    using TAccepted = std::function<void(boost::asio::ip::tcp::socket socket,
                                         const boost::asio::ip::tcp::endpoint& peer,
                                         const std::shared_ptr<const TActiveSettings>& settings)>;

    // peers: whom the per-peer bound counts. accepted: each connection let
    // in, with the settings of the Start that listened. Both outlive it.
    THttpAcceptor(const TPeerCounts& peers, TAccepted accepted) : FPeers(peers), FAccepted(std::move(accepted)) {}

    // I/O side. Listens as planned, in place of the socket there was; the
    // reason when it cannot. Pending accepts hold keepAlive.
    std::string Listen(boost::asio::io_context& loop, const TListenPlan& plan, std::shared_ptr<void> keepAlive);
    void Close();
    // The bound port; 0 when not listening. Read from any thread.
    std::uint16_t Port() const { return FPort; }

private:
    struct TListening {
        explicit TListening(boost::asio::io_context& io) : Acceptor(io), RetryTimer(io) {}
        boost::asio::ip::tcp::acceptor Acceptor;
        boost::asio::steady_timer RetryTimer;
        std::shared_ptr<const TActiveSettings> Settings;
    };
    void Accept(const std::shared_ptr<TListening>& l, const std::shared_ptr<void>& keepAlive);
    const TPeerCounts& FPeers;
    TAccepted FAccepted;
    std::shared_ptr<TListening> FListening;
    std::atomic<std::uint16_t> FPort{0};
};
