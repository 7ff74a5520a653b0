/*
 * Tests qbReadSettings, which turns a parsed config.json object and command-line options into a
 * TSettings and appends one complaint for each value it will not take, and qbApplyListenerBounds,
 * which copies listener bounds into an HTTP server. Each case builds a config from JSON text with
 * ConfigOf and reads it into a fresh complaint list. It then checks the resulting fields with a
 * predicate and the complaint by its opening words. The command-line cases show that an option
 * overrides the file even when the option itself is rejected. The listener case shows that only
 * bounds the file names overwrite the server's own values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Config.h"
#include "HttpServer.h"
#include "ManualExecutor.h"
#include "Settings.h"

namespace {
// Replaces the config's whole object with the parsed text, so each case starts from exactly the
// keys its text names.
TConfig ConfigOf(const char* text)
{
    TConfig config;
    config.Object() = TJson::parse(text);
    return config;
}
}  // namespace

// Each setting: what a fitting value gives, and that one that does not fit
// is reported in the one wording while the built-in value stands.
TEST(Settings, EveryKeyReadOnceWithOneWordingForWhatDoesNotFit)
{
    // The predicate checks only the fields its key touches; the complaint is matched as a prefix,
    // so a case fixes the leading wording and may leave out any text after it.
    struct Case {
        const char* config;
        std::function<bool(const TSettings&)> holds;
        const char* complaint;  // "" when none
    } cases[] = {
        {"{}", [](const TSettings& s) {
             // The empty object fixes every default: timeouts, disk reserve, queue and handler
             // limits equal their built-in constants, and Workers stays 0. There is no node,
             // listen address or header timeout, and trusted proxies are empty. Metrics peers,
             // unlike proxies, are present and already hold 127.0.0.1.
             return s.SessionTimeout == qbDefaultSessionTimeout && s.DrainTimeout == qbDefaultDrainTimeout &&
                    s.DiskReserve == qbDefaultDiskReserve && !s.Node && s.TrustedProxies.Empty() && s.MetricsPeers &&
                    s.MetricsPeers->Contains("127.0.0.1") && s.AccessLog.empty() && !s.Development &&
                    s.PageLanguage == qbDefaultPageLanguage && !s.Listen && !s.HeaderTimeSec && s.Workers == 0 &&
                    s.MaxQueuedWork == qbDefaultMaxQueuedWork && s.LongHandlerMs == qbDefaultLongHandlerMs;
         }, ""},
        {R"({"workers": 3, "maxqueuedwork": 10, "longhandler": 0})",
         [](const TSettings& s) { return s.Workers == 3 && s.MaxQueuedWork == 10 && s.LongHandlerMs == 0; }, ""},
        {R"({"workers": 0})", [](const TSettings& s) { return s.Workers == 0; },
         "config.json: workers 0 is not a whole number from 1 to 1024; a worker per core applies"},
        {R"({"maxqueuedwork": 0})", [](const TSettings& s) { return s.MaxQueuedWork == qbDefaultMaxQueuedWork; },
         "config.json: maxqueuedwork 0 is not a whole number from 1 to 1000000; the built-in 1024 applies"},
        {R"({"longhandler": "slow"})", [](const TSettings& s) { return s.LongHandlerMs == qbDefaultLongHandlerMs; },
         "config.json: longhandler \"slow\" is not a whole number from 0 to 3600000; the built-in 500 applies"},
        {R"({"alloworigins": ["https://app.example.com", "intranet:8443"], "channelping": 10, "pollhold": 5})",
         [](const TSettings& s) {
             // Origins keep their order, and a bare host:port counts as an origin beside one with
             // a scheme; ping and hold are unsigned seconds, hence the u suffixes.
             return s.AllowOrigins == std::vector<std::string>{"https://app.example.com", "intranet:8443"} &&
                    s.ChannelPingSec == 10u && s.PollHoldSec == 5u;
         }, ""},
        {R"({"alloworigins": [7, "https://ok.example"]})",
         [](const TSettings& s) { return s.AllowOrigins == std::vector<std::string>{"https://ok.example"}; },
         "config.json: alloworigins 7 is not an origin"},
        {R"({"pollhold": 0})", [](const TSettings& s) { return !s.PollHoldSec; },
         "config.json: pollhold 0 is not a whole number from 1"},
        {R"({"certfile": "tls/cert.pem", "keyfile": "tls/key.pem", "redirectport": 80, "hsts": 0,
             "frameancestors": "https://portal.example"})",
         [](const TSettings& s) {
             // hsts 0 is a fitting value and is stored as 0. frameancestors given as a single
             // string becomes a one-element list.
             return s.CertFile == "tls/cert.pem" && s.KeyFile == "tls/key.pem" && s.RedirectPort == 80u &&
                    s.HstsMaxAge == 0u && s.FrameAncestors == std::vector<std::string>{"https://portal.example"};
         }, ""},
        {R"({"keyfile": 1})", [](const TSettings& s) { return s.KeyFile.empty(); },
         "config.json: keyfile 1 is not a file name; the server speaks plain HTTP"},
        {R"({"redirectport": 70000})", [](const TSettings& s) { return !s.RedirectPort; },
         "config.json: redirectport 70000 is not a whole number from 0 to 65535; no port redirects to HTTPS"},
        {R"({"frameancestors": ["https://a.example/path"]})", [](const TSettings& s) { return s.FrameAncestors.empty(); },
         "config.json: frameancestors \"https://a.example/path\" is not an origin"},
        {R"({"sessiontimeout": 30})", [](const TSettings& s) { return s.SessionTimeout == 30; }, ""},
        {R"({"sessiontimeout": 5})", [](const TSettings& s) { return s.SessionTimeout == qbDefaultSessionTimeout; },
         "config.json: sessiontimeout 5 is not a whole number from 10 to 86400; the built-in 600 applies"},
        {R"({"draintimeout": 0})", [](const TSettings& s) { return s.DrainTimeout == 0; }, ""},
        {R"({"draintimeout": -1})", [](const TSettings& s) { return s.DrainTimeout == qbDefaultDrainTimeout; },
         "config.json: draintimeout -1 is not a whole number from 0"},
        {R"({"diskreserve": "lots"})", [](const TSettings& s) { return s.DiskReserve == qbDefaultDiskReserve; },
         "config.json: diskreserve \"lots\" is not a whole number from 0"},
        {R"({"headertimeout": 5, "minsendrate": 0})",
         [](const TSettings& s) { return s.HeaderTimeSec == 5u && s.MinSendRateBytes == 0u; }, ""},
        {R"({"headertimeout": 0})", [](const TSettings& s) { return !s.HeaderTimeSec; },
         "config.json: headertimeout 0 is not a whole number from 1"},
        {R"({"maxclientsperpeer": 1.5})", [](const TSettings& s) { return !s.MaxClientsPerPeer; },
         "config.json: maxclientsperpeer 1.5 is not a whole number from 0"},
        {R"({"node": 7})", [](const TSettings& s) { return s.Node == 7u; }, ""},
        {R"({"node": 0})", [](const TSettings& s) { return !s.Node; },
         "config.json: node 0 is not a node (a whole number from 1 to 214747); the server runs without a node"},
        {R"({"node": null})", [](const TSettings& s) { return !s.Node; }, ""},
        {R"({"trustproxy": ["10.0.0.0/8", "proxy"]})",
         [](const TSettings& s) { return s.TrustedProxies.Contains("10.1.2.3"); },
         "config.json: trustproxy \"proxy\" is not an address or a network; it is left out"},
        {R"({"metricsallow": ["10.0.0.1", 7]})", [](const TSettings& s) { return !s.MetricsPeers; },
         "config.json: metricsallow [\"10.0.0.1\",7] is not an address, a network"},
        {R"({"metricsallow": []})", [](const TSettings& s) { return s.MetricsPeers && s.MetricsPeers->Empty(); }, ""},
        {R"({"accesslog": "access.log"})", [](const TSettings& s) { return s.AccessLog == "access.log"; }, ""},
        {R"({"accesslog": ""})", [](const TSettings& s) { return s.AccessLog.empty(); },
         "config.json: accesslog \"\" is not a file name; the access log is off"},
        {R"({"dev": true})", [](const TSettings& s) { return s.Development; }, ""},
        {R"({"dev": "yes"})", [](const TSettings& s) { return !s.Development; },
         "config.json: dev \"yes\" is not true or false; development mode is off"},
        {R"({"lang": "en-GB"})", [](const TSettings& s) { return s.PageLanguage == "en-GB"; }, ""},
        {R"({"lang": "<script>"})", [](const TSettings& s) { return s.PageLanguage == qbDefaultPageLanguage; },
         "config.json: lang \"<script>\" is not a language tag"},
        // A language the pages have no texts for keeps the default.
        {R"({"lang": "zh-Hant-TW"})", [](const TSettings& s) { return s.PageLanguage == "zh-Hant-TW"; }, ""},
        {R"({"lang": "ko"})", [](const TSettings& s) { return s.PageLanguage == qbDefaultPageLanguage; },
         "config.json: lang \"ko\" is not a language tag of en, zh-CN, zh-TW, de, fr, es or ja"},
        {R"({"listen": "127.0.0.1"})", [](const TSettings& s) { return s.Listen == "127.0.0.1"; }, ""},
        {R"({"listen": ""})", [](const TSettings& s) { return s.Listen == ""; }, ""},
        {R"({"resource": 2, "third": "https://cdn.example/dist", "connectionstring": "x.db"})",
         [](const TSettings& s) {
             // The resource number is stored as given, 2, not mapped to a source here; the
             // third-party prefix and connection string are kept verbatim.
             return s.Resource == 2 && s.ThirdPrefix == "https://cdn.example/dist" && s.ConnectionString == "x.db";
         }, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> complaints;
        // Empty options, so every value comes from the file alone.
        const TSettings settings = qbReadSettings(ConfigOf(c.config), {}, complaints);
        EXPECT_TRUE(c.holds(settings)) << c.config;
        // A non-empty expected wording means exactly one complaint must appear.
        if (*c.complaint) {
            // ASSERT rather than EXPECT because the next line indexes complaints[0]; a wrong count
            // ends the whole test at that case.
            ASSERT_EQ(complaints.size(), 1u) << c.config;
            // rfind with start 0 only matches at position 0, so this is a starts-with test; for
            // example "draintimeout -1 is not a whole number from 0" passes whatever follows it.
            EXPECT_EQ(complaints[0].rfind(c.complaint, 0), 0u) << complaints[0];
        } else {
            // On failure the first unexpected complaint is printed next to the config text.
            EXPECT_TRUE(complaints.empty()) << c.config << ": " << (complaints.empty() ? "" : complaints[0]);
        }
    }
}

// Options are brace-initialised as node text, then the development flag; std::nullopt leaves that
// setting to the file.
TEST(Settings, CommandLineWinsOverTheFile)
{
    struct Case {
        const char* config;
        TSettingOptions options;
        std::optional<std::uint32_t> node;
        bool dev;
        std::size_t complaints;
    } cases[] = {
        {R"({"node": 3})", {"9", false}, 9, false, 0},
        {R"({"node": 3})", {"nine", false}, std::nullopt, false, 1},  // a bad option is not mended by the file
        {R"({"node": 3})", {"0", false}, std::nullopt, false, 1},
        {R"({"dev": false})", {std::nullopt, true}, std::nullopt, true, 0},
        {R"({"dev": "bad"})", {std::nullopt, true}, std::nullopt, true, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> complaints;
        // The file holds node 3 in the first three cases: option "9" gives 9 with no complaint,
        // while "nine" and "0" each give one complaint and no node, so the file's 3 is not used as
        // a fallback.
        const TSettings settings = qbReadSettings(ConfigOf(c.config), c.options, complaints);
        EXPECT_EQ(settings.Node, c.node) << c.config;
        // An option of true wins over a file false and over the file's unfitting "bad", and the
        // file value then draws no complaint.
        EXPECT_EQ(settings.Development, c.dev) << c.config;
        EXPECT_EQ(complaints.size(), c.complaints) << c.config;
    }
}

TEST(Settings, ListenerBoundsSetOnlyThoseNamed)
{
    std::vector<std::string> complaints;
    // maxbodyperpeer 0 is a fitting value, distinct from leaving the key out.
    const TSettings settings =
        qbReadSettings(ConfigOf(R"({"headertimeout": 7, "maxbodyperpeer": 0})"), {}, complaints);
    TManualExecutor core;
    THttpServer listener(core);
    // The server's own body timeout is taken before applying, so the test checks that the value is
    // untouched without fixing its number.
    const auto bodyTime = listener.Settings.BodyTimeSec;
    qbApplyListenerBounds(settings, listener);
    EXPECT_EQ(listener.Settings.HeaderTimeSec, 7);
    EXPECT_EQ(listener.Settings.MaxBodyBytesPerPeer, 0u);
    // bodytimeout is absent from the file, so the server keeps its value, while headertimeout 7
    // and maxbodyperpeer 0 replace theirs.
    EXPECT_EQ(listener.Settings.BodyTimeSec, bodyTime);
}
