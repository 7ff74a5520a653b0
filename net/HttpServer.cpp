/*
 * Runs the listener's shared state: one TImpl holds the main and redirect acceptors, the open
 * sessions and WebSocket channels, and the bridge between the core thread and the I/O side.
 * THttpServer's public calls run on the core thread and hand socket work to the I/O side through
 * Bridge->OnIo. Start builds a listen plan from Settings, starts the bridge and listens. The
 * destructor's Shutdown clears Owner, closes every socket on the I/O side, then tells each live
 * channel link that it ended. The counters are read straight from TImpl.
 */
#include "HttpServer.h"

#include "ActiveSettings.h"
#include "ChannelLink.h"
#include "HttpSession.h"
#include "ListenerState.h"
#include "TlsContext.h"
#include "WsChannel.h"
#include "log/LogLine.h"

#include <csignal>
#include <mutex>

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Both acceptors share the per-peer count and send every accepted socket through Accepted, so a
// connection on the redirect port is counted and kept like any other.
THttpServer::TImpl::TImpl(THttpServer* owner, std::unique_ptr<THttpCoreBridge> bridge)
    : Owner(owner), Bridge(std::move(bridge)),
      Acceptor(Peers, [this](tcp::socket socket, const tcp::endpoint& peer,
                             const std::shared_ptr<const TActiveSettings>& settings) {
          Accepted(std::move(socket), peer, settings);
      }),
      Redirector(Peers, [this](tcp::socket socket, const tcp::endpoint& peer,
                               const std::shared_ptr<const TActiveSettings>& settings) {
          Accepted(std::move(socket), peer, settings);
      })
{
}

void THttpServer::TImpl::Shutdown()
{
    // Cleared first: RunOnCore checks Impl.Owner and calls no handler once it is null, so sessions
    // still running reach nothing of a listener being destroyed.
    Owner = nullptr;
    Bridge->Shutdown([this] {
        Acceptor.Close();
        Redirector.Close();
        // Iterates a copy, because each session's Close erases itself from Sessions.
        auto sessions = Sessions;
        for (auto& entry : sessions)
            entry.second->Close();
        Sessions.clear();
        auto channels = WsChannels;
        for (auto& entry : channels)
            entry.second->Abort();
        WsChannels.clear();
    });
    // Every channel hears of its end before the listener is gone.
    std::vector<std::shared_ptr<TChannelLink>> links;
    // Each link is locked before Ended runs, so none can be freed partway through the loop that
    // notifies it.
    for (TChannelLink* link : Links)
        if (auto held = link->weak_from_this().lock())
            links.push_back(std::move(held));
    for (const auto& link : links)
        link->Ended();
}

void THttpServer::TImpl::Accepted(tcp::socket socket, const tcp::endpoint& peer,
                                  const std::shared_ptr<const TActiveSettings>& settings)
{
    // The session holds a shared reference to TImpl, which keeps it alive while the session runs.
    // It gets the TLS context only when its settings ask for TLS.
    auto session = std::make_shared<THttpSession>(shared_from_this(), settings, std::move(socket), peer,
                                                  settings->Tls ? Tls.get() : nullptr);
    // This map entry is the session's owning reference. Keying it by raw pointer lets Close and
    // HandOver remove it with erase(this).
    Sessions.emplace(session.get(), session);
    session->Begin();
}

THttpServer::THttpServer(TExecutor& core) : THttpServer(core, nullptr) {}

THttpServer::THttpServer(TExecutor& core, net::io_context& coreLoop) : THttpServer(core, &coreLoop) {}

THttpServer::THttpServer(TExecutor& core, net::io_context* coreLoop)
    : FImpl(std::make_shared<TImpl>(this, coreLoop ? qbCoreLoopBridge(*coreLoop) : qbOwnThreadBridge(core)))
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
    std::string warning;
    auto plan = qbListenPlan(*this, FLastError, warning);
    if (!plan) {
        // A plan that fails also stops any earlier listening, so a restart with bad settings
        // leaves no socket on the old ones.
        Stop();
        return -1;
    }
    if (!warning.empty())
        qbLog(ELogLevel::Warning, warning);
    FImpl->Bridge->Run();
    try {
        FImpl->Bridge->OnIo([&] { FLastError = FImpl->Listen(*plan); });
        if (FLastError.empty())
            FTlsFiles = plan->Tls ? std::pair(Settings.CertFile, Settings.KeyFile) : std::pair<std::string, std::string>();
    } catch (const std::exception& e) {
        FLastError = e.what();
    }
    return FLastError.empty() ? 0 : -1;
}

void THttpServer::Stop()
{
    if (!FImpl->Bridge->Running())
        return;
    FImpl->Bridge->OnIo([this] {
        FImpl->Acceptor.Close();
        FImpl->Redirector.Close();
    });
}

std::string THttpServer::ReloadCertificate()
{
    const auto& [certFile, keyFile] = FTlsFiles;
    if (certFile.empty() || !Listening())
        return {};
    std::string error, warning;
    auto context = qbTlsContext(certFile, keyFile, error, warning);
    if (!context)
        return error;
    if (!warning.empty())
        qbLog(ELogLevel::Warning, warning);
    // Swapped on the I/O side; Accepted passes Tls.get() only to later sessions, so open
    // connections keep the old context.
    FImpl->Bridge->OnIo([&] { FImpl->Tls = std::move(context); });
    return {};
}

std::uint16_t THttpServer::RedirectPort() const
{
    return FImpl->Redirector.Port();
}

// I/O side. Both sockets listen, or neither.
std::string THttpServer::TImpl::Listen(const TListenPlan& plan)
{
    Redirector.Close();
    Tls = plan.Tls;
    std::string error = Acceptor.Listen(Bridge->Loop(), plan, shared_from_this());
    if (!error.empty() || !plan.Redirect)
        return error;
    // Set after the acceptor is bound, so its real port is used even when Port 0 picked one.
    plan.Redirect->Settings->HttpsPort = Acceptor.Port();
    error = Redirector.Listen(Bridge->Loop(), *plan.Redirect, shared_from_this());
    if (error.empty())
        return {};
    // Closing the acceptor keeps the rule that both sockets listen or neither does.
    Acceptor.Close();
    return "redirect port " + std::to_string(plan.Redirect->Endpoint.port()) + ": " + error;
}

bool THttpServer::Listening() const
{
    return FImpl->Acceptor.Port() != 0;
}

std::uint16_t THttpServer::LocalPort() const
{
    return FImpl->Acceptor.Port();
}

std::uint64_t THttpServer::RequestCount() const
{
    return FImpl->Requests;
}

std::size_t THttpServer::ClientCount() const
{
    return FImpl->Clients;
}

std::size_t THttpServer::ChannelCount() const
{
    return FImpl->Channels;
}
