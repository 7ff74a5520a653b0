#pragma once
// What the GET entry, its message branches and the reply operations share
// while one request is handled.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "HttpConnection.h"
#include "ClientAddress.h"
#include "ClientMessage.h"
#include "JsonUtil.h"
#include "PageBuilder.h"
#include "PeerAddressList.h"
#include "ServerMetrics.h"
#include "Settings.h"
#include "ShuntNumber.h"

class TADOConnection;
class TConfig;
class TForm;
class TResourceLocation;
class TTraceLog;

// The server state requests read and the services they use.
struct TServerContext {
    std::filesystem::path BaseFolder;
    TConfig* Config = nullptr;
    TTraceLog* Trace = nullptr;
    TResourceLocation* Resources = nullptr;
    std::function<void(std::string_view)> SendToMonitor;
    std::function<std::uint32_t()> TickCount;  // milliseconds, wrapping
    std::function<double()> ElapsedSeconds;    // since start-up
    std::uint32_t SessionTimeout = qbDefaultSessionTimeout;
    // The hidden window session forms are parked in.
    std::intptr_t FormsParkingWindow = 0;
    // Handed to every app, open or closed.
    TADOConnection* Connection = nullptr;
    // The numbers this server mints, naming its node when it has one.
    TShuntNumbers Shunts;
    // Peers whose X-Forwarded-For names the client.
    TTrustedProxies Proxies;
    // What every page says its language is (config.json "lang").
    std::string PageLanguage = qbDefaultPageLanguage;
    // Set once the server drains: new pages go elsewhere, live forms are served on.
    bool Draining = false;
    // Counted always; read at the metrics address by the peers MetricsPeers
    // allows, and by nobody when it is empty (metrics off).
    TServerMetrics* Metrics = nullptr;
    std::optional<TPeerAddressList> MetricsPeers;
    std::function<std::size_t()> OpenConnections;
    // Whether requests note their app and message kind for the access log.
    bool NoteRequests = false;

    // The elapsed seconds past which the sweep frees a session heard from now.
    int SessionDeadline() const;
    void AddTrace(const std::string& text) const;
    // Whether trace lines are kept; spares building lines nobody reads.
    bool Tracing() const;
    // An exception that ended the work of where ("OnGetDocument"): to the
    // monitor always, and to standard error too when it came out of app or
    // plug-in code, naming the app, form and control that ran.
    void ReportFailure(std::string_view where, std::string_view what) const;
};

struct TRequestContext;
using TMessageBranch = std::function<void(TRequestContext&)>;

// The handlers of the four client messages; an unset one answers nothing.
struct TMessageBranches {
    TMessageBranch Init, Heart, Event, Interaction;
};

struct TRequestContext {
    TRequestContext(TServerContext& server, THttpConnection& connection, THttpGetFlag& flags)
        : Server(server), Connection(connection), Flags(flags)
    {
    }

    TServerContext& Server;
    THttpConnection& Connection;
    THttpGetFlag& Flags;
    std::string PathText;
    std::string ParamText;
    std::int32_t ShuntValue = 0;
    TClientMessage Message;
    TForm* Form = nullptr;
    std::int64_t FormHandle = 0;  // Form's, to tell whether app code freed it
    TMessageReply Reply = TMessageReply::None;
    TEventKind EventKind = TEventKind::Control;

    // The client's address as apps see it (see TTrustedProxies).
    std::string ClientAddress() const { return Server.Proxies.ClientAddress(Connection.PeerAddr(), Connection.RequestFields); }
};
