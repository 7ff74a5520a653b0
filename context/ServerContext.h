#pragma once
// The server state requests read and the services they use.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ClientAddress.h"
#include "PageBuilder.h"
#include "PeerAddressList.h"
#include "Settings.h"
#include "ShuntNumber.h"

class TADOConnection;
class TConfig;
class TResourceLocation;
class TServerMetrics;
class TTraceLog;

struct TServerContext {
    std::filesystem::path BaseFolder;
    // Where the app libraries are: the base folder's apps/ unless --apps names another.
    std::filesystem::path AppsFolder;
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
    // Development mode ("dev" or --dev).
    bool Development = false;
    // Counted always; read at the metrics address by the peers MetricsPeers
    // allows, and by nobody when it is empty (metrics off).
    TServerMetrics* Metrics = nullptr;
    std::optional<TPeerAddressList> MetricsPeers;
    std::function<std::size_t()> OpenConnections;
    // Whether requests note their app and message kind for the access log.
    bool NoteRequests = false;
    // What the page of each app loaded last time, by the app's address as
    // its pages ask for it: the bootstrap page preloads it all, the UI
    // library's parts beyond the base too. Forgotten whole when full.
    std::unordered_map<std::string, std::vector<TPageResource>> PageResources;
    static constexpr std::size_t MaxPageResources = 256;

    // A file of this server's own in the base folder, named for its node
    // when it has one (qbNodeFile).
    std::filesystem::path OwnFile(const std::filesystem::path& name) const;
    // The elapsed seconds past which the sweep frees a session heard from now.
    int SessionDeadline() const;
    void AddTrace(const std::string& text) const;
    // Whether trace lines are kept; spares building lines nobody reads.
    bool Tracing() const;
    // An exception that ended the work of where ("OnGetDocument"): to the
    // monitor always, and to standard error too when it came out of app or
    // plug-in code, naming the app, form and control that ran and saying
    // what to do. The line as reported.
    std::string ReportFailure(std::string_view where, std::string_view what) const;
    // Whether pages show their author what went wrong: while tracing or in
    // development mode.
    bool ShowsAuthorProblems() const { return Development || Tracing(); }
    // A fault of an app's that the author should fix, traced and logged; each
    // text is logged once (up to a bound), as pages may meet it again and again.
    void TellAuthor(const std::string& text);

private:
    std::unordered_set<std::string> FToldAuthor;
    static constexpr std::size_t MaxToldAuthor = 256;
};
