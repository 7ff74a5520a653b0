/*
 * Turns config.json and the command-line options into one TSettings, adding a complaint line for
 * each value that is present but unusable and leaving that setting at its default. qbReadSettings
 * runs the readers in a fixed order: node, peer lists, texts and flags, origin lists, then the
 * table of whole-number keys. Each of those keys is checked against its range and stored through a
 * member pointer. Absent and null keys are treated alike and raise no complaint.
 * qbApplyListenerBounds then copies the listener's share onto THttpServer::Settings, overwriting
 * only what was set.
 */
#include "Settings.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "ChannelOrigin.h"
#include "CommandLine.h"
#include "Config.h"
#include "HttpServer.h"
#include "ShuntNumber.h"
#include "UiLanguage.h"

namespace {
// Used as a "Most" that means no upper bound; Range then leaves out the " to ..." part.
constexpr std::uint64_t Unbounded = std::numeric_limits<std::uint64_t>::max();

// A whole-number setting: its key, its range, what serves when it is absent
// or does not fit ("" for the listener's own bound), and where it goes.
struct TNumberKey {
    const char* Key;
    std::uint64_t Least, Most;
    std::string Otherwise;
    // Stores an accepted value into its TSettings member.
    std::function<void(TSettings&, std::uint64_t)> Take;
};

template <class T>
std::function<void(TSettings&, std::uint64_t)> Into(T TSettings::*member)
{
    // Casts to the member's own type, which may be an optional. The key's range is what keeps the
    // value inside that type.
    return [member](TSettings& settings, std::uint64_t value) { settings.*member = static_cast<T>(value); };
}

const std::vector<TNumberKey>& NumberKeys()
{
    // Turns a default into the outcome text, e.g. 600 gives "the built-in 600 applies".
    const auto builtIn = [](std::uint64_t value) { return "the built-in " + std::to_string(value) + " applies"; };
    const std::string listenerOwn = "the built-in bound applies";
    // Static, so the table is built once on first use and shared by every later read.
    static const std::vector<TNumberKey> keys{
        {"sessiontimeout", qbLeastSessionTimeout, qbMostSessionTimeout, builtIn(qbDefaultSessionTimeout),
         Into(&TSettings::SessionTimeout)},
        {"draintimeout", 0, std::numeric_limits<std::uint32_t>::max(), builtIn(qbDefaultDrainTimeout),
         Into(&TSettings::DrainTimeout)},
        {"diskreserve", 0, Unbounded, builtIn(qbDefaultDiskReserve), Into(&TSettings::DiskReserve)},
        {"workers", 1, 1024, "a worker per core applies", Into(&TSettings::Workers)},
        {"maxqueuedwork", 1, 1000000, builtIn(qbDefaultMaxQueuedWork), Into(&TSettings::MaxQueuedWork)},
        {"longhandler", 0, 3600000, builtIn(qbDefaultLongHandlerMs), Into(&TSettings::LongHandlerMs)},
        {"headertimeout", 1, std::numeric_limits<int>::max(), listenerOwn, Into(&TSettings::HeaderTimeSec)},
        {"bodytimeout", 1, std::numeric_limits<int>::max(), listenerOwn, Into(&TSettings::BodyTimeSec)},
        {"maxpendingbody", 0, Unbounded, listenerOwn, Into(&TSettings::MaxPendingBodyBytes)},
        {"maxbodyperpeer", 0, Unbounded, listenerOwn, Into(&TSettings::MaxBodyBytesPerPeer)},
        {"maxclientsperpeer", 0, std::numeric_limits<unsigned>::max(), listenerOwn, Into(&TSettings::MaxClientsPerPeer)},
        {"minsendrate", 0, Unbounded, listenerOwn, Into(&TSettings::MinSendRateBytes)},
        {"channelping", 1, std::numeric_limits<int>::max(), listenerOwn, Into(&TSettings::ChannelPingSec)},
        {"pollhold", 1, std::numeric_limits<int>::max(), listenerOwn, Into(&TSettings::PollHoldSec)},
        {"redirectport", 0, 65535, "no port redirects to HTTPS", Into(&TSettings::RedirectPort)},
        {"handshaketimeout", 1, 3600, listenerOwn, Into(&TSettings::HandshakeTimeSec)},
        {"hsts", 0, std::numeric_limits<std::uint32_t>::max(), "the built-in one year applies", Into(&TSettings::HstsMaxAge)},
    };
    return keys;
}

std::string Range(std::uint64_t least, std::uint64_t most)
{
    // Range(1, 1024) gives "a whole number from 1 to 1024"; Range(0, Unbounded) gives just "a
    // whole number from 0".
    return "a whole number from " + std::to_string(least) + (most < Unbounded ? " to " + std::to_string(most) : "");
}

// The member, or null when it is absent or null.
const TJson* Member(const TConfig& config, const char* key)
{
    const TJson& object = config.Object();
    const auto it = object.find(key);
    // A key set to null counts as absent, so it keeps its default without a complaint.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

void ReadNode(const TConfig& config, const TSettingOptions& options, TSettings& settings,
              std::vector<std::string>& complaints)
{
    const std::string what = "a node (" + Range(1, qbMaxNode) + ")";
    const std::string outcome = "the server runs without a node";
    // --node takes precedence, and config.json's "node" is not read at all when it is given.
    if (options.Node) {
        const auto number = qbParseDecimal(*options.Node);
        if (number && *number >= 1 && static_cast<std::uint32_t>(*number) <= qbMaxNode) settings.Node = *number;
        else complaints.push_back("--node=" + *options.Node + " is not " + what + "; " + outcome);
    } else if (const TJson* node = Member(config, "node")) {
        // A node out of 1..qbMaxNode or not whole leaves settings.Node unset, so the server runs
        // without a node.
        if (const auto number = config.WholeNumber("node", 1, qbMaxNode)) settings.Node = static_cast<std::uint32_t>(*number);
        else complaints.push_back(qbSettingComplaint("node", *node, what, outcome));
    }
}

void ReadPeerLists(const TConfig& config, TSettings& settings, std::vector<std::string>& complaints)
{
    std::vector<TJson> rejected;
    if (const TJson* proxies = Member(config, "trustproxy")) {
        // Bad entries are dropped one by one; the good ones still form the list.
        settings.TrustedProxies = TPeerAddressList::FromSetting(*proxies, rejected);
        for (const TJson& entry : rejected)
            complaints.push_back(qbSettingComplaint("trustproxy", entry, "an address or a network", "it is left out"));
    }
    if (const TJson* allowed = Member(config, "metricsallow")) {
        // Cleared so that entries rejected for trustproxy are not counted against metricsallow.
        rejected.clear();
        settings.MetricsPeers = TPeerAddressList::FromSetting(*allowed, rejected);
        if (!rejected.empty()) {
            // A single bad entry voids the whole list. The emptied optional leaves metrics
            // readable by nobody instead of by a partial list.
            settings.MetricsPeers.reset();
            complaints.push_back(qbSettingComplaint(
                "metricsallow", *allowed, "an address, a network (such as \"10.0.0.0/8\") or an array of them",
                "metrics are off"));
        }
    }
}

// An origin or an array of them.
void ReadOrigins(const TConfig& config, const char* key, std::vector<std::string>& into,
                 std::vector<std::string>& complaints)
{
    const TJson* origins = Member(config, key);
    if (!origins) return;
    const auto add = [&](const TJson& entry) {
        // Only strings that qbOriginHost accepts are kept; each other entry is left out with its
        // own complaint.
        if (entry.is_string() && qbOriginHost(entry.get<std::string>())) into.push_back(entry.get<std::string>());
        else
            complaints.push_back(
                qbSettingComplaint(key, entry, "an origin (such as \"https://app.example.com\")", "it is left out"));
    };
    // A lone value, not in an array, is taken as a single origin.
    if (origins->is_array()) std::for_each(origins->begin(), origins->end(), add);
    else add(*origins);
}

void ReadTexts(const TConfig& config, const TSettingOptions& options, TSettings& settings,
               std::vector<std::string>& complaints)
{
    // These three are taken as TConfig reads them, with no complaint raised here.
    settings.Resource = config.Integer("resource");
    settings.ThirdPrefix = config.Text("third");
    settings.ConnectionString = config.Text("connectionstring");
    // Any JSON value is turned into text for listen.
    if (const TJson* listen = Member(config, "listen")) settings.Listen = qbJsonAsText(*listen);
    if (const TJson* log = Member(config, "accesslog")) {
        // An empty string counts as no file name and turns the access log off.
        if (log->is_string() && !log->get<std::string>().empty()) settings.AccessLog = log->get<std::string>();
        else complaints.push_back(qbSettingComplaint("accesslog", *log, "a file name", "the access log is off"));
    }
    // Each pair carries a pointer into settings, so one loop fills both the certificate and the
    // key.
    for (auto [key, into] : {std::pair{"certfile", &settings.CertFile}, std::pair{"keyfile", &settings.KeyFile}}) {
        const TJson* file = Member(config, key);
        if (!file) continue;
        if (file->is_string()) *into = file->get<std::string>();
        else complaints.push_back(qbSettingComplaint(key, *file, "a file name", "the server speaks plain HTTP"));
    }
    settings.Development = options.Dev;
    // --dev wins: config.json's "dev" is only read when the flag is absent.
    if (const TJson* dev = Member(config, "dev"); dev && !options.Dev) {
        if (dev->is_boolean()) settings.Development = dev->get<bool>();
        else complaints.push_back(qbSettingComplaint("dev", *dev, "true or false", "development mode is off"));
    }
    // A language the pages have no texts for would show them in the
    // default one under another name.
    if (const TJson* lang = Member(config, "lang")) {
        // Needs both a valid tag shape and a non-empty qbUiLanguage match; either failing keeps
        // qbDefaultPageLanguage.
        if (lang->is_string() && qbIsLanguageTag(lang->get<std::string>()) && !qbUiLanguage(lang->get<std::string>()).empty())
            settings.PageLanguage = lang->get<std::string>();
        else
            complaints.push_back(qbSettingComplaint(
                "lang", *lang, "a language tag of en, zh-CN, zh-TW, de, fr, es or ja (such as \"en\" or \"en-GB\")",
                std::string("pages say ") + qbDefaultPageLanguage));
    }
}
}  // namespace

std::string qbSettingComplaint(const std::string& key, const TJson& value, const std::string& what,
                               const std::string& outcome)
{
    // Builds one line per problem: the key, the value as qbJsonText spells it, what was expected,
    // then what happens instead.
    return "config.json: " + key + " " + qbJsonText(value) + " is not " + what + "; " + outcome;
}

TSettings qbReadSettings(const TConfig& config, const TSettingOptions& options, std::vector<std::string>& complaints)
{
    TSettings settings;
    ReadNode(config, options, settings, complaints);
    ReadPeerLists(config, settings, complaints);
    ReadTexts(config, options, settings, complaints);
    ReadOrigins(config, "alloworigins", settings.AllowOrigins, complaints);
    ReadOrigins(config, "frameancestors", settings.FrameAncestors, complaints);
    // Runs after the other readers, so these complaints come last.
    for (const TNumberKey& key : NumberKeys()) {
        const TJson* value = Member(config, key.Key);
        // An absent key leaves its optional empty, which keeps the built-in or listener default.
        if (!value) continue;
        // An out-of-range or non-whole value leaves the member untouched and names the fallback
        // from the table.
        if (const auto number = config.WholeNumber(key.Key, key.Least, key.Most)) key.Take(settings, *number);
        else complaints.push_back(qbSettingComplaint(key.Key, *value, Range(key.Least, key.Most), key.Otherwise));
    }
    return settings;
}

void qbApplyListenerBounds(const TSettings& settings, THttpServer& listener)
{
    const auto set = [](const std::optional<std::uint64_t>& setting, auto& field) {
        // Only settings that were given overwrite the listener's field; the rest keep the
        // listener's own bound.
        if (setting) field = static_cast<std::remove_reference_t<decltype(field)>>(*setting);
    };
    set(settings.HeaderTimeSec, listener.Settings.HeaderTimeSec);
    set(settings.BodyTimeSec, listener.Settings.BodyTimeSec);
    set(settings.MaxPendingBodyBytes, listener.Settings.MaxPendingBodyBytes);
    set(settings.MaxBodyBytesPerPeer, listener.Settings.MaxBodyBytesPerPeer);
    set(settings.MaxClientsPerPeer, listener.Settings.MaxClientsPerPeer);
    set(settings.MinSendRateBytes, listener.Settings.MinSendRateBytes);
    set(settings.ChannelPingSec, listener.Settings.ChannelPingSec);
    set(settings.PollHoldSec, listener.Settings.PollHoldSec);
    // An empty list keeps the listener's own allowed origins, unlike FrameAncestors below.
    if (!settings.AllowOrigins.empty()) listener.Settings.AllowOrigins = settings.AllowOrigins;
    // Always copied, so an absent file in the settings clears any earlier one.
    listener.Settings.CertFile = settings.CertFile;
    listener.Settings.KeyFile = settings.KeyFile;
    // Reset first so that no redirect port is left from before when none is set now. The 0..65535
    // range fits in std::uint16_t.
    listener.Settings.RedirectPort.reset();
    if (settings.RedirectPort) listener.Settings.RedirectPort = static_cast<std::uint16_t>(*settings.RedirectPort);
    set(settings.HandshakeTimeSec, listener.Settings.HandshakeTimeSec);
    set(settings.HstsMaxAge, listener.Settings.HstsMaxAge);
    // Always replaced, even with an empty list.
    listener.Settings.FrameAncestors = settings.FrameAncestors;
}
