/*
 * Turns a server's listener settings into a TListenPlan. It parses the address, copies and clamps
 * the values into a shared TActiveSettings, and builds a TLS context when a certificate or key is
 * named. With TLS and a redirect port, it adds a second plain plan whose settings copy the first
 * with TLS off. qbTakeSafeFields keeps the fields sent on every answer both as a list and as ready
 * head text.
 */
#include "ActiveSettings.h"

#include "SafeFields.h"
#include "TlsContext.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <string_view>
#include <system_error>

std::optional<TListenPlan> qbListenPlan(const THttpServer& server, std::string& error, std::string& warning)
{
    const THttpListenerSettings& s = server.Settings;
    boost::system::error_code ec;
    auto addr = boost::asio::ip::make_address(s.Addr, ec);
    if (ec) {
        error = "bad listen address: " + s.Addr;
        return std::nullopt;
    }

    auto settings = std::make_shared<TActiveSettings>();
    if (!s.DocDir.empty()) {
        std::error_code fsec;
        // On a filesystem error Root is left empty rather than failing the plan.
        settings->Root = std::filesystem::weakly_canonical(std::filesystem::absolute(s.DocDir, fsec), fsec);
        if (fsec)
            settings->Root.clear();
    }
    for (const auto& [segment, folder] : s.DocMounts) {
        std::error_code fsec;
        auto root = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, fsec), fsec);
        // A mount whose folder cannot be resolved stays listed, with an empty path.
        settings->Mounts.push_back({segment, fsec ? std::filesystem::path() : std::move(root)});
    }
    settings->DefaultDoc = s.DefaultDoc;
    // Each time and count is held to at least one, so a 0 in the settings gives one second here.
    settings->Idle = std::chrono::seconds(std::max(s.KeepAliveTimeSec, 1));
    settings->Xfer = std::chrono::seconds(std::max(s.KeepAliveTimeXferSec, 1));
    settings->HeaderTime = std::chrono::seconds(std::max(s.HeaderTimeSec, 1));
    settings->BodyTime = std::chrono::seconds(std::max(s.BodyTimeSec, 1));
    settings->MaxRequests = std::max(s.MaxRequestsKeepAlive, 1u);
    settings->BodyLimits = {s.MaxPendingBodyBytes, s.MaxBodyBytesPerPeer};
    settings->MaxPerPeer = s.MaxClientsPerPeer;
    settings->MinSendRate = s.MinSendRateBytes;
    settings->Factory = server.ClientClass;
    settings->Filter = server.DocumentFilter;
    settings->HeadToCore = server.HeadToCore;
    settings->Alias = server.DocumentAlias;
    settings->NamesNoFile = server.NamesNoFile;
    settings->WithoutCore = server.FileWithoutCore;
    settings->ClientOf = server.ClientOf;
    settings->Answered = server.OnAnswered;
    settings->ChannelPath = server.ChannelPath;
    settings->AllowOrigins = s.AllowOrigins;
    settings->Ping = std::chrono::seconds(std::max(s.ChannelPingSec, 1));
    settings->PollHold = std::chrono::seconds(std::max(s.PollHoldSec, 1));
    settings->Frames.MessageMax = std::max<std::size_t>(s.ChannelMessageMax, 1);
    settings->Frames.WindowFrames = std::max(s.ChannelWindowFrames, 1u);
    settings->Frames.Window = std::chrono::seconds(std::max(s.ChannelWindowSec, 1));

    TListenPlan plan;
    if (!s.CertFile.empty() || !s.KeyFile.empty()) {
        // qbTlsContext fills error when it cannot load the pair, and the whole plan then fails.
        plan.Tls = qbTlsContext(s.CertFile, s.KeyFile, error, warning);
        if (!plan.Tls)
            return std::nullopt;
        settings->Tls = true;
        settings->HandshakeTime = std::chrono::seconds(std::max(s.HandshakeTimeSec, 1));
    }
    qbTakeSafeFields(*settings, qbSafeFields(s.FrameAncestors, settings->Tls, s.HstsMaxAge));
    plan.Endpoint = boost::asio::ip::tcp::endpoint(addr, s.Port);
    // A backlog of zero or less falls back to 15.
    plan.Backlog = s.ListenBacklog > 0 ? s.ListenBacklog : 15;
    if (settings->Tls && s.RedirectPort) {
        // The copy is taken before Settings is moved out of the local, and its safe fields are
        // rebuilt without TLS and with an HSTS age of 0.
        auto redirect = std::make_shared<TActiveSettings>(*settings);
        redirect->Tls = false;
        qbTakeSafeFields(*redirect, qbSafeFields(s.FrameAncestors, false, 0));
        plan.Redirect = std::make_shared<TListenPlan>();
        plan.Redirect->Endpoint = boost::asio::ip::tcp::endpoint(addr, *s.RedirectPort);
        plan.Redirect->Backlog = plan.Backlog;
        plan.Redirect->Settings = std::move(redirect);
    }
    plan.Settings = std::move(settings);
    return plan;
}

void qbTakeSafeFields(TActiveSettings& settings, THttpFields fields)
{
    settings.SafeFieldsText.clear();
    for (const auto& field : fields)
        settings.SafeFieldsText.append(field.Name).append(": ").append(field.Value).append("\r\n");
    settings.SafeFields = std::move(fields);
}

std::chrono::steady_clock::duration qbTransferAllowance(const TActiveSettings& settings, std::uint64_t bytes)
{
    std::chrono::steady_clock::duration allowance = settings.Xfer;
    // Only whole seconds are added: with MinSendRate 1000, 1999 bytes add 1 s, so an Xfer of 300 s
    // gives 301 s.
    if (settings.MinSendRate > 0)
        allowance += std::chrono::seconds(bytes / settings.MinSendRate);
    return allowance;
}
