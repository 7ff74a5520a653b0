/*
 * Keeps one listening socket at a time with an accept pending on it. Each accept's handler arms
 * the next one, so accepting goes on until Close or a new Listen replaces FListening. Handlers
 * compare their own TListening with FListening and stop once it has changed. They also hold
 * keepAlive, so its owner outlives them. A peer already at MaxPerPeer is closed before FAccepted
 * sees it; this class only reads the counts.
 */
#include "HttpAcceptor.h"

#include "PeerAddress.h"

#include <chrono>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
} // namespace

void THttpAcceptor::Close()
{
    if (!FListening)
        return;
    error_code ignored;
    FListening->Acceptor.close(ignored);
    FListening->RetryTimer.cancel();
    FListening.reset();
    FPort = 0;
}

std::string THttpAcceptor::Listen(net::io_context& loop, const TListenPlan& plan, std::shared_ptr<void> keepAlive)
{
    // The old socket is closed first, so its pending handlers see FListening change. If a step
    // then fails, the acceptor stays closed and Port gives 0.
    Close();
    auto l = std::make_shared<TListening>(loop);
    l->Settings = plan.Settings;
    const tcp::endpoint& ep = plan.Endpoint;
    error_code ec;
    l->Acceptor.open(ep.protocol(), ec);
    if (!ec) l->Acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) l->Acceptor.bind(ep, ec);
    if (!ec) l->Acceptor.listen(plan.Backlog, ec);
    tcp::endpoint bound;
    if (!ec) bound = l->Acceptor.local_endpoint(ec);
    // After a failed step the later steps are skipped, and that step's error message is returned.
    if (ec)
        return ec.message();
    FPort = bound.port();
    FListening = l;
    Accept(l, keepAlive);
    return {};
}

void THttpAcceptor::Accept(const std::shared_ptr<TListening>& l, const std::shared_ptr<void>& keepAlive)
{
    l->Acceptor.async_accept(l->Acceptor.get_executor(), [this, keepAlive, l](const error_code& ec, tcp::socket socket) {
        if (FListening != l)
            return; // stopped or moved meanwhile
        // A failed accept waits kAcceptRetry, 100 ms, before it tries again, rather than retrying
        // at once.
        if (ec) {
            // Out of descriptors and the like: try again shortly instead of spinning.
            l->RetryTimer.expires_after(kAcceptRetry);
            l->RetryTimer.async_wait([this, keepAlive, l](const error_code& e) {
                if (!e && FListening == l)
                    Accept(l, keepAlive);
            });
            return;
        }
        error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        const unsigned perPeer = l->Settings->MaxPerPeer;
        // A MaxPerPeer of 0 sets no limit. A peer whose address cannot be read is closed as well,
        // and accepting goes on.
        if (peerError || (perPeer && FPeers.Count(qbPeerAddressText(peer.address())) >= perPeer)) {
            socket.close(peerError);
            Accept(l, keepAlive);
            return;
        }
        FAccepted(std::move(socket), peer, l->Settings);
        Accept(l, keepAlive);
    });
}
