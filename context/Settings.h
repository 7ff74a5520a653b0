#pragma once
// The server's settings: config.json and the command line, read once where
// the configuration is read, into typed values. A value that does not fit
// is reported in one wording and its built-in value stands, so that a
// setting never keeps the server from starting.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PageBuilder.h"
#include "PeerAddressList.h"

class TConfig;
class THttpServer;

// Seconds a session lives past its init or its last heartbeat
// ("sessiontimeout"), and the range a setting may choose from.
inline constexpr std::uint32_t qbDefaultSessionTimeout = 600;
inline constexpr std::uint32_t qbLeastSessionTimeout = 10;
inline constexpr std::uint32_t qbMostSessionTimeout = 86400;
inline constexpr std::uint32_t qbDefaultDrainTimeout = 30;
inline constexpr std::uint64_t qbDefaultDiskReserve = std::uint64_t(64) << 20;
// Background work: works that may wait for a worker ("maxqueuedwork"), and
// the milliseconds past which app code holding the core thread is reported
// ("longhandler"; 0: never).
inline constexpr std::uint64_t qbDefaultMaxQueuedWork = 1024;
inline constexpr std::uint32_t qbDefaultLongHandlerMs = 500;

// What the command line says over config.json.
struct TSettingOptions {
    std::optional<std::string> Node;  // --node=N, as written
    bool Dev = false;                 // --dev
};

struct TSettings {
    int Resource = 0;  // "resource": where pages take their script resources
    std::string ThirdPrefix;       // "third"
    std::string ConnectionString;  // "connectionstring"; empty: the built-in SQLite file
    std::optional<std::string> Listen;  // "listen": none listens on every address
    std::optional<std::uint32_t> Node;    // "node" or --node: this server's node
    TPeerAddressList TrustedProxies;      // "trustproxy"
    std::optional<TPeerAddressList> MetricsPeers = TPeerAddressList::Loopback();  // "metricsallow"; none: off
    std::filesystem::path AccessLog;      // "accesslog", below the base folder; empty: off
    bool Development = false;             // "dev" or --dev
    std::string PageLanguage = qbDefaultPageLanguage;  // "lang"
    std::uint32_t SessionTimeout = qbDefaultSessionTimeout;
    std::uint32_t DrainTimeout = qbDefaultDrainTimeout;  // "draintimeout"; 0 closes without draining
    std::uint64_t DiskReserve = qbDefaultDiskReserve;    // "diskreserve": bytes posts never take
    std::uint32_t Workers = 0;                           // "workers"; 0: the number of cores
    std::uint64_t MaxQueuedWork = qbDefaultMaxQueuedWork;  // "maxqueuedwork"
    std::uint32_t LongHandlerMs = qbDefaultLongHandlerMs;  // "longhandler"
    // Bounds on the listener: "headertimeout", "bodytimeout", "maxpendingbody",
    // "maxbodyperpeer", "maxclientsperpeer", "minsendrate"; absent ones keep
    // the listener's own.
    std::optional<std::uint64_t> HeaderTimeSec, BodyTimeSec, MaxPendingBodyBytes, MaxBodyBytesPerPeer, MaxClientsPerPeer,
        MinSendRateBytes;
    // The push channel: "alloworigins" (origins besides the page's own
    // host), "channelping" and "pollhold" (seconds); absent ones keep the
    // listener's own.
    std::vector<std::string> AllowOrigins;
    std::optional<std::uint64_t> ChannelPingSec, PollHoldSec;
    // HTTPS: "certfile" and "keyfile" (PEM, below the base folder unless
    // absolute), "redirectport", "handshaketimeout" (seconds), "hsts"
    // (Strict-Transport-Security max-age in seconds; 0: none).
    std::string CertFile, KeyFile;
    std::optional<std::uint64_t> RedirectPort, HandshakeTimeSec, HstsMaxAge;
    // "frameancestors": origins besides the pages' own that may frame them.
    std::vector<std::string> FrameAncestors;
};

// Reads every setting but the port, which the console may change as it
// runs; complaints gets one line for each value that does not
// fit, saying what serves instead.
TSettings qbReadSettings(const TConfig& config, const TSettingOptions& options, std::vector<std::string>& complaints);

// The listener bounds, HTTPS and answer fields the settings name, set on
// the listener.
void qbApplyListenerBounds(const TSettings& settings, THttpServer& listener);

// The one wording of a setting that does not fit: "config.json: KEY VALUE
// is not WHAT; OUTCOME".
std::string qbSettingComplaint(const std::string& key, const TJson& value, const std::string& what,
                               const std::string& outcome);
