// The metrics address and the access log of the server program, over loopback.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;

namespace {
class Operations : public ::testing::Test {
protected:
    void Prepare(const std::string& config)
    {
        for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
            FServer->AddPlugin(plugin);
        FServer->AddPlugin("apps/testapp.so", "apps/demo.so");
        FServer->WriteFile("media/hello.txt", "hello");
        FServer->WriteFile("config.json", config);
    }
    bool StartWith(const std::string& config)
    {
        Prepare(config);
        return FServer->Start();
    }

    std::optional<TResponse> Send(const std::string& request, const char* address = "127.0.0.1")
    {
        TTestClient client(FServer->Port(), address);
        if (!client.Send(request)) return std::nullopt;
        return client.Read();
    }
    std::optional<TResponse> Get(const std::string& target, const char* address = "127.0.0.1")
    {
        return Send(GetRequest(target), address);
    }
    std::optional<TResponse> Message(const std::string& json) { return Get(MessagePath(json)); }

    // A new session of the demo app; its form handle, or "" if none.
    std::string NewSession()
    {
        const auto init = Message(R"({"m":"init","url":"demo.qb","params":"","os":1,"screenwidth":1,"screenheight":1})");
        if (!init || init->Status != 200) return {};
        std::smatch match;
        const std::string page = ReplyJson(init->Body)["o"];
        return std::regex_search(page, match, std::regex("clientid:([0-9]+),")) ? match[1].str() : std::string();
    }

    // The log renamed away, SIGHUP: new lines go to a new file of the name.
    void ExpectReopenOnHangup()
    {
        ASSERT_TRUE(StartWith(R"({"port":0,"accesslog":"access.log"})")) << FServer->Output();
        ASSERT_EQ(Get("/media/hello.txt?first")->Status, 200);
        ASSERT_NE(AwaitLines("access.log", 1).find("?first"), std::string::npos);
        fs::rename(FServer->Base() / "access.log", FServer->Base() / "access.log.1");
        ASSERT_EQ(kill(FServer->Pid(), SIGHUP), 0);
        // The signal is handled between requests; until then lines go to the old file.
        std::string fresh;
        for (int i = 0; i < 40 && fresh.empty(); ++i) {
            ASSERT_EQ(Get("/media/hello.txt?second")->Status, 200);
            fresh = AwaitLines("access.log", 1);
        }
        EXPECT_NE(fresh.find("?second"), std::string::npos) << fresh;
        EXPECT_EQ(fresh.find("?first"), std::string::npos) << fresh;
        EXPECT_NE(FServer->ReadFile("access.log.1").find("?first"), std::string::npos);
        EXPECT_TRUE(FServer->Running());
    }

    // Every sample of the metrics text by name and labels, as written.
    static std::map<std::string, double> Samples(const std::string& text)
    {
        std::map<std::string, double> samples;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto blank = line.rfind(' ');
            samples[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
        }
        return samples;
    }

    // The file's text once it holds at least `lines` lines (the log writes a
    // little later than it answers); what it holds after a few seconds otherwise.
    std::string AwaitLines(const fs::path& relative, std::size_t lines)
    {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            text = fs::exists(FServer->Base() / relative) ? FServer->ReadFile(relative) : "";
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return text;
    }

    // Polls until the server's output holds text (true), or it has ended, or
    // some seconds passed.
    bool AwaitOutput(const std::string& text, std::size_t from = 0)
    {
        for (int i = 0; i < 100; ++i) {
            if (FServer->Output().find(text, from) != std::string::npos) return true;
            if (!FServer->Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::unique_ptr<TServerProcess> FServer = std::make_unique<TServerProcess>();
};

// An access-log line split into its fields (address, ident, user, [time],
// request, status, bytes, referer, agent, seconds, note), quoted ones
// without their quotes and as escaped in the line; nothing when the line has
// not that shape. Splitting by hand, as a log reader would: a regex over a
// whole line overflows the stack of a sanitized build on long lines.
std::optional<std::vector<std::string>> LogFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        std::string field;
        if (line[at] == '"') {
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                if (line[at] == '\\' && at + 1 < line.size()) field += line[at++];
                field += line[at];
            }
            if (at++ == line.size()) return std::nullopt;  // no closing quote
        } else if (line[at] == '[') {
            const std::size_t end = line.find(']', at);
            if (end == std::string_view::npos) return std::nullopt;
            field = line.substr(at, end + 1 - at);
            at = end + 1;
        } else {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            field = line.substr(at, end - at);
            at = end;
        }
        fields.push_back(std::move(field));
        if (at < line.size() && line[at++] != ' ') return std::nullopt;
    }
    if (fields.size() != 11) return std::nullopt;
    return fields;
}

enum { kAddress, kTime = 3, kRequest, kStatus, kBytes, kReferer, kAgent, kSeconds, kNote };

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}
}  // namespace

TEST_F(Operations, MetricsCountWhatWasServed)
{
    ASSERT_TRUE(StartWith(R"({"port":0})")) << FServer->Output();
    const std::string handle = NewSession();
    ASSERT_FALSE(handle.empty());
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Message(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})")->Status, 200);
    ASSERT_EQ(Message(R"({"m":"event","i":)" + handle + R"(,"c":"_scroll","v":"3"})")->Status, 200);
    ASSERT_EQ(Message(R"({"m":"heart","i":)" + handle + "}")->Status, 200);
    ASSERT_EQ(Message(R"({"m":"heart","i":1})")->Status, 404);  // gone
    ASSERT_EQ(Message(R"({"m":"event","i":)" + handle + R"(,"c":"NoSuchControl","e":"onclick"})")->Status, 404);
    ASSERT_EQ(Message(R"({"m":"event","i":)" + handle + R"(,"c":"FailButton","e":"onclick"})")->Status, 404);  // it throws
    ASSERT_EQ(Get("/media/hello.txt")->Status, 200);
    ASSERT_EQ(Send("POST /cgi-bin/FormHandler HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\nFirstName=A")->Status, 200);
    ASSERT_EQ(Send("POST /upload/big.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n")->Status, 403);

    const auto metrics = Get("/_quibo/metrics");
    ASSERT_TRUE(metrics);
    ASSERT_EQ(metrics->Status, 200);
    EXPECT_EQ(metrics->Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    auto samples = Samples(metrics->Body);
    const std::map<std::string, double> expected = {
        {R"(quibo_sessions{app="demo"})", 1},
        {R"(quibo_sessions_created_total{app="demo"})", 1},
        {"quibo_sessions_swept_total", 0},
        {R"(quibo_events_total{app="demo",kind="control"})", 4},  // the unknown and the failing control too
        {R"(quibo_events_total{app="demo",kind="scroll"})", 1},
        {R"(quibo_events_total{app="demo",kind="screen"})", 0},
        {"quibo_event_seconds_count", 5},
        {R"(quibo_event_seconds_bucket{le="+Inf"})", 5},
        {R"(quibo_replies_total{kind="html"})", 1},
        {R"(quibo_replies_total{kind="update"})", 2},
        {R"(quibo_replies_total{kind="ok"})", 2},  // the app has no scroll handler
        {R"(quibo_replies_total{kind="gone"})", 1},
        {R"(quibo_replies_total{kind="none"})", 2},
        {R"(quibo_replies_total{kind="showform"})", 0},
        {R"(quibo_http_responses_total{status="200"})", 7},
        {R"(quibo_http_responses_total{status="403"})", 1},
        {R"(quibo_http_responses_total{status="404"})", 3},
        {"quibo_posts_total", 1},
        {"quibo_posts_bytes_total", 11},
        {"quibo_posts_refused_total", 0},
        {"quibo_uploads_total", 1},
        {"quibo_uploads_bytes_total", 0},
        {"quibo_uploads_refused_total", 1},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(samples.count(name)) << name << "\n" << metrics->Body;
        EXPECT_EQ(samples[name], value) << name;
    }
    EXPECT_GT(samples["quibo_http_sent_bytes_total"], 1000);
    EXPECT_GE(samples["quibo_http_open_connections"], 1);
    EXPECT_GT(samples["process_resident_memory_bytes"], 1 << 20);
    EXPECT_GT(samples["process_cpu_seconds_total"], 0);
    EXPECT_GE(samples["quibo_event_seconds_sum"], 0);

    // The metrics answer is counted like any other.
    samples = Samples(Get("/_quibo/metrics")->Body);
    EXPECT_EQ(samples[R"(quibo_http_responses_total{status="200"})"], 8);
}

// App code that holds the core thread past "longhandler" is named in the log
// and counted; a quick handler is not.
TEST_F(Operations, LongHandlersAreNamedAndCounted)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"longhandler":100})")) << FServer->Output();
    const std::string handle = NewSession();
    ASSERT_FALSE(handle.empty());
    const auto count = [this] { return Samples(Get("/_quibo/metrics")->Body)["quibo_long_handlers_total"]; };
    const double before = count();
    const auto click = [&](const char* button) {
        return Message(R"({"m":"event","i":)" + handle + R"(,"c":")" + button + R"(","e":"onclick","v":""})")->Status;
    };
    ASSERT_EQ(click("Button1"), 200);
    EXPECT_EQ(count(), before);
    ASSERT_EQ(click("SlowButton"), 200);
    EXPECT_EQ(count(), before + 1);
    const auto samples = Samples(Get("/_quibo/metrics")->Body);
    EXPECT_GE(samples.at("quibo_long_handler_seconds_total"), 0.3);
    for (const char* name : {"quibo_background_queued", "quibo_background_running", "quibo_background_finished_total",
                             "quibo_background_failed_total"})
        EXPECT_EQ(samples.count(name), 1u) << name;
    EXPECT_TRUE(AwaitOutput("WARN Long handler: app demo, form TestForm, control SlowButton, onclick held the core thread 0."))
        << FServer->Output();
    EXPECT_EQ(FServer->Output().find("control Button1, onclick held"), std::string::npos) << FServer->Output();
}

// The test's client connects from 127.0.0.1.
TEST_F(Operations, MetricsOnlyForAllowedPeers)
{
    const struct {
        const char* setting;  // the config.json member, or nullptr for none
        int status;
        const char* complaint;
    } cases[] = {
        {nullptr, 200, nullptr},  // loopback by default
        {R"("127.0.0.1")", 200, nullptr},
        {R"("127.0.0.2")", 403, nullptr},
        {R"("127.0.0.0/8")", 200, nullptr},
        {R"(["::1", "10.0.0.0/8"])", 403, nullptr},
        {R"(["::1", "127.0.0.1/32"])", 200, nullptr},
        {R"("nonsense")", 404, "metricsallow \"nonsense\" is not an address"},
        {R"(["127.0.0.1", 7])", 404, "metricsallow [\"127.0.0.1\",7] is not an address"},
        {R"("127.0.0.0/99")", 404, "metricsallow \"127.0.0.0/99\" is not an address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        FServer = std::make_unique<TServerProcess>();
        std::string config = R"({"port":0)";
        if (c.setting) config += std::string(R"(,"metricsallow":)") + c.setting;
        ASSERT_TRUE(StartWith(config + "}")) << FServer->Output();
        const auto metrics = Get("/_quibo/metrics");
        ASSERT_TRUE(metrics);
        EXPECT_EQ(metrics->Status, c.status);
        EXPECT_EQ(metrics->Body.find("quibo_sessions") != std::string::npos, c.status == 200);
        if (c.complaint) {
            EXPECT_NE(FServer->Output().find(c.complaint), std::string::npos) << FServer->Output();
        }
        // The server serves on whatever the setting was.
        EXPECT_EQ(Get("/media/hello.txt")->Status, 200);
    }
}

// Behind a trusted proxy every request comes from the proxy's address: the
// client it forwards must be allowed itself. A direct peer is judged alone.
TEST_F(Operations, MetricsThroughATrustedProxyJudgeTheForwardedClient)
{
    const struct {
        const char* forwarded;  // the X-Forwarded-For value, or nullptr for none
        int direct, proxied;    // status from a peer that is no proxy, and from a trusted one
    } cases[] = {
        {nullptr, 200, 200},  // the proxy's own host asks
        {"10.9.9.9", 200, 403},
        {"203.0.113.9, 127.0.0.9", 200, 200},  // the proxy appended a loopback client
        {"127.0.0.9, 10.9.9.9", 200, 403},     // a client wrote an allowed address first
        {"not an address", 200, 200},          // nothing forwarded: the proxy itself
    };
    for (const bool trusted : {false, true}) {
        FServer = std::make_unique<TServerProcess>();
        ASSERT_TRUE(StartWith(trusted ? R"({"port":0,"trustproxy":"127.0.0.1"})" : R"({"port":0})")) << FServer->Output();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(trusted ? "proxied " : "direct ") + (c.forwarded ? c.forwarded : "(none)"));
            const auto metrics =
                Send(GetRequest("/_quibo/metrics", c.forwarded ? "X-Forwarded-For: " + std::string(c.forwarded) + "\r\n" : ""));
            ASSERT_TRUE(metrics);
            const int status = trusted ? c.proxied : c.direct;
            EXPECT_EQ(metrics->Status, status);
            EXPECT_EQ(metrics->Body.find("quibo_sessions") != std::string::npos, status == 200);
        }
    }
}

// Behind a trusted proxy the form file and the access log name the client
// it forwards; anyone else's X-Forwarded-For is ignored.
TEST_F(Operations, FormFileAndAccessLogNameTheClientBehindATrustedProxy)
{
    const struct {
        const char* trustproxy;
        const char* logged;
    } cases[] = {
        {R"("127.0.0.1")", "203.0.113.9"},
        {R"("10.9.9.9")", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trustproxy);
        FServer = std::make_unique<TServerProcess>();
        ASSERT_TRUE(StartWith(std::string(R"({"port":0,"accesslog":"access.log","trustproxy":)") + c.trustproxy + "}"))
            << FServer->Output();
        ASSERT_EQ(Send("POST /cgi-bin/FormHandler HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100.1, "
                       "203.0.113.9\r\nContent-Length: 22\r\n\r\nFirstName=A&LastName=B")
                      ->Status,
                  200);
        const std::string form = FServer->ReadFile("FormHandler.txt");
        EXPECT_TRUE(form.ends_with(std::string("A.B@") + c.logged + "\r\n")) << form;
        const std::string log = AwaitLines("access.log", 1);
        EXPECT_TRUE(log.starts_with(std::string(c.logged) + " - - [")) << log;
    }
}

// The per-peer bound on open connections counts the client a trusted
// proxy forwards, not the proxy; from anyone else X-Forwarded-For changes
// nothing and the peer's own share is all it gets.
TEST_F(Operations, PerPeerBoundCountsTheClientBehindATrustedProxy)
{
    const auto forwardedFor = [](const char* client) {
        return GetRequest("/media/hello.txt", std::string("X-Forwarded-For: ") + client + "\r\n");
    };
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted proxy" : "untrusted peer");
        FServer = std::make_unique<TServerProcess>();
        ASSERT_TRUE(StartWith(std::string(R"({"port":0,"maxclientsperpeer":2,"trustproxy":")") +
                              (trusted ? "127.0.0.1" : "10.9.9.9") + "\"}"))
            << FServer->Output();
        // Two kept-alive connections for one client.
        std::vector<std::unique_ptr<TTestClient>> open;
        for (int i = 0; i < 2; ++i) {
            open.push_back(std::make_unique<TTestClient>(FServer->Port()));
            ASSERT_TRUE(open.back()->Send(forwardedFor("203.0.113.1")));
            const auto res = open.back()->Read();
            ASSERT_TRUE(res);
            EXPECT_EQ(res->Status, 200);
        }
        TTestClient sameClient(FServer->Port()), otherClient(FServer->Port());
        if (trusted) {
            // The proxy is let in; the client that holds its share is refused, another is served.
            ASSERT_TRUE(sameClient.Send(forwardedFor("203.0.113.1")));
            const auto refused = sameClient.Read();
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->Status, 503);
            EXPECT_TRUE(sameClient.ClosedByPeer());
            ASSERT_TRUE(otherClient.Send(forwardedFor("203.0.113.2")));
            const auto served = otherClient.Read();
            ASSERT_TRUE(served);
            EXPECT_EQ(served->Status, 200);
        } else {
            // A forged address buys no more connections.
            EXPECT_TRUE(sameClient.ClosedByPeer());
            EXPECT_TRUE(otherClient.ClosedByPeer());
        }
        // The connections already open go on.
        ASSERT_TRUE(open[0]->Send(forwardedFor("203.0.113.1")));
        const auto again = open[0]->Read();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Status, 200);
    }
}

TEST_F(Operations, AccessLogLines)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"accesslog":"access.log"})")) << FServer->Output();
    ASSERT_EQ(Send(GetRequest("/media/hello.txt?a=1", "Referer: http://ref.example/\r\nUser-Agent: tester \"1.0\"\\x\r\n"))->Status, 200);
    const std::string handle = NewSession();
    ASSERT_FALSE(handle.empty());
    ASSERT_EQ(Message(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})")->Status, 200);
    ASSERT_EQ(Get("/missing.txt")->Status, 404);

    const std::string text = AwaitLines("access.log", 4);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 4u) << text;
    struct Expected {
        std::string requestStart, requestEnd, status, referer, agent, note;
    } expected[] = {
        // Quotes and backslashes are escaped; a message's line names app and kind.
        {"GET /media/hello.txt?a=1 HTTP/1.1", "", "200", "http://ref.example/", R"(tester \"1.0\"\\x)", "-"},
        {"GET /%7B%22m%22:%22init%22", " HTTP/1.1", "200", "-", "-", "demo init"},
        {"GET /", " HTTP/1.1", "200", "-", "-", "demo event"},
        {"GET /missing.txt HTTP/1.1", "", "404", "-", "-", "-"},
    };
    const std::regex time(R"(\[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\])");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto fields = LogFields(lines[i]);
        ASSERT_TRUE(fields);
        const auto& f = *fields;
        const Expected& e = expected[i];
        EXPECT_EQ(f[kAddress], "127.0.0.1");
        EXPECT_EQ(f[kAddress + 1] + f[kAddress + 2], "--");
        EXPECT_TRUE(std::regex_match(f[kTime], time)) << f[kTime];
        EXPECT_TRUE(f[kRequest].starts_with(e.requestStart)) << f[kRequest];
        EXPECT_TRUE(f[kRequest].ends_with(e.requestEnd)) << f[kRequest];
        EXPECT_EQ(f[kStatus], e.status);
        EXPECT_TRUE(std::regex_match(f[kBytes], std::regex(R"(\d+)"))) << f[kBytes];
        EXPECT_EQ(f[kReferer], e.referer);
        EXPECT_EQ(f[kAgent], e.agent);
        EXPECT_TRUE(std::regex_match(f[kSeconds], std::regex(R"(\d+\.\d{6})"))) << f[kSeconds];
        EXPECT_EQ(f[kNote], e.note);
    }
}

// A client's long texts are cut in the log, visibly, and the line keeps its
// shape: a client cannot grow the log by the size of its requests.
TEST_F(Operations, AccessLogCutsLongFields)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"accesslog":"access.log"})")) << FServer->Output();
    std::string eAcute;
    for (int i = 0; i < 3000; ++i) eAcute += "\xC3\xA9";
    const std::string cutE = "x" + eAcute.substr(0, 2 * 511);  // 1023 bytes: the 1024th is inside a character
    const std::string longPath = "/" + std::string(100000, 'a');
    const struct {
        const char* name;
        std::string target, headers;
        int field;
        std::string logged;
    } cases[] = {
        {"long path", longPath, "", kRequest, "GET " + longPath.substr(0, 4096 - 4) + "..."},
        {"long referer", "/media/hello.txt", "Referer: " + std::string(5000, 'r') + "\r\n", kReferer,
         std::string(1024, 'r') + "..."},
        {"referer at the limit", "/media/hello.txt", "Referer: " + std::string(1024, 'r') + "\r\n", kReferer,
         std::string(1024, 'r')},
        {"agent cut between characters", "/media/hello.txt", "User-Agent: x" + eAcute + "\r\n", kAgent, cutE + "..."},
        // Escaping takes place after the cut: the mark stays outside an escape.
        {"quotes at the cut", "/media/hello.txt", "User-Agent: " + std::string(1100, '"') + "\r\n", kAgent,
         [] {
             std::string escaped;
             for (int i = 0; i < 1024; ++i) escaped += "\\\"";
             return escaped + "...";
         }()},
    };
    for (const auto& c : cases) ASSERT_TRUE(Send(GetRequest(c.target, c.headers))) << c.name;
    const std::vector<std::string> lines = Lines(AwaitLines("access.log", std::size(cases)));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto fields = LogFields(lines[i]);
        ASSERT_TRUE(fields) << lines[i].substr(0, 200);
        EXPECT_EQ((*fields)[cases[i].field], cases[i].logged);
    }
}

TEST_F(Operations, AccessLogReopensOnHangup)
{
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "console window" : "headless");
        FServer = std::make_unique<TServerProcess>();
        FServer->SetWindow(window);
        ExpectReopenOnHangup();
    }
}

// logrotate may signal a server that is still starting: from its first line
// on, SIGHUP after SIGHUP, it starts all the same and serves, in either mode.
TEST_F(Operations, HangupDuringTheStartIsHarmless)
{
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "console window" : "headless");
        FServer = std::make_unique<TServerProcess>();
        FServer->SetWindow(window);
        FServer->SetDebug(true);
        Prepare(R"({"port":0,"accesslog":"access.log"})");
        ASSERT_TRUE(FServer->Launch());
        // Its first line says main runs: before it the loader may still be at work.
        for (int i = 0; i < 1000 && FServer->Running() && FServer->Output().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int sent = 0;
        for (int i = 0; i < 3000 && FServer->Running() && FServer->Output().find("listening on port") == std::string::npos; ++i) {
            if (kill(FServer->Pid(), SIGHUP) == 0) ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GT(sent, 0);
        ASSERT_TRUE(FServer->AwaitListening()) << FServer->Output() << FServer->ExitStatus().value_or(-1);
        EXPECT_EQ(Get("/media/hello.txt")->Status, 200);
        EXPECT_NE(AwaitLines("access.log", 1).find("/media/hello.txt"), std::string::npos);
        EXPECT_EQ(FServer->Stop(), 0);
    }
}

// A full disk costs lines, never answers, and never leaves a torn line for
// the next one to be glued to; the loss is said once and counted.
TEST_F(Operations, AccessLogFullDiskLosesWholeLines)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"accesslog":"access.log"})")) << FServer->Output();
    ASSERT_EQ(Get("/media/hello.txt?first")->Status, 200);
    const std::string first = AwaitLines("access.log", 1);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(FServer->LimitFileSize(first.size() + 20));  // room for a part of the next line
    ASSERT_EQ(Get("/media/hello.txt?second")->Status, 200);
    ASSERT_TRUE(AwaitOutput("Access log: ")) << FServer->Output();
    ASSERT_TRUE(FServer->LimitFileSize(RLIM_INFINITY));
    ASSERT_EQ(Get("/media/hello.txt?fourth")->Status, 200);
    EXPECT_TRUE(AwaitOutput("Access log: writing again; lines lost: ")) << FServer->Output();
    const std::vector<std::string> lines = Lines(AwaitLines("access.log", 2));
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& [line, query] : {std::pair{lines[0], "?first"}, std::pair{lines[1], "?fourth"}}) {
        const auto fields = LogFields(line);
        ASSERT_TRUE(fields) << line;
        EXPECT_EQ((*fields)[kRequest], std::string("GET /media/hello.txt") + query + " HTTP/1.1");
    }
    const std::string output = FServer->Output();
    EXPECT_EQ(output.find("lines are lost"), output.rfind("lines are lost")) << output;
    EXPECT_NE(output.find("Access log: writing again; lines lost: 1"), std::string::npos) << output;
}

// The log leaves the disk reserve free, as posts and uploads do: with too
// little room lines are lost, said once, and counted when the log closes.
TEST_F(Operations, AccessLogLeavesTheDiskReserveFree)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"accesslog":"access.log","diskreserve":1000000000000000000})")) << FServer->Output();
    ASSERT_EQ(Get("/media/hello.txt")->Status, 200);
    ASSERT_TRUE(AwaitOutput("less than the disk reserve")) << FServer->Output();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Get("/media/hello.txt")->Status, 200);
    ASSERT_EQ(FServer->Stop(), 0);
    EXPECT_EQ(FServer->ReadFile("access.log"), "");
    const std::string output = FServer->Output();
    EXPECT_EQ(output.find("less than the disk reserve"), output.rfind("less than the disk reserve")) << output;
    EXPECT_NE(output.find("Access log: lines lost: 3"), std::string::npos) << output;
}

TEST_F(Operations, BadAccessLogLeavesRequestsAnswered)
{
    const struct {
        const char* setting;
        const char* complaint;
    } cases[] = {
        {"42", "accesslog 42 is not a file name"},
        {R"("")", "accesslog \"\" is not a file name"},
        {R"("no/such/folder/access.log")", "no/such/folder/access.log: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        FServer = std::make_unique<TServerProcess>();
        ASSERT_TRUE(StartWith(std::string(R"({"port":0,"accesslog":)") + c.setting + "}")) << FServer->Output();
        EXPECT_NE(FServer->Output().find(c.complaint), std::string::npos) << FServer->Output();
        EXPECT_EQ(Get("/media/hello.txt")->Status, 200);
        EXPECT_FALSE(NewSession().empty());
    }
}

// Every line the server writes opens with its UTC time and a level that
// says what the line is: a problem with the settings, the start, a trace.
TEST_F(Operations, HeadlessLinesCarryTimeAndLevel)
{
    FServer->SetDebug(true);
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(StartWith(R"({"port":0,"accesslog":42})")) << FServer->Output();
    ASSERT_FALSE(NewSession().empty());
    ASSERT_EQ(FServer->Stop(), 0);
    const auto after = std::chrono::system_clock::now();

    // Over the line's head only: trace lines can be long, and a regex over a
    // whole one overflows the stack of a sanitized build.
    const std::regex prefix(R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.\d{3}Z (ERROR|WARN|INFO|DEBUG) )");
    std::map<std::string, std::string> levelOf;
    std::istringstream stream(FServer->Output());
    for (std::string line; std::getline(stream, line);) {
        std::smatch match;
        const std::string head = line.substr(0, 32);
        if (!std::regex_search(head, match, prefix)) {
            ADD_FAILURE() << "no time and level: " << line;
            continue;
        }
        std::tm parts{};
        parts.tm_year = std::stoi(match[1]) - 1900;
        parts.tm_mon = std::stoi(match[2]) - 1;
        parts.tm_mday = std::stoi(match[3]);
        parts.tm_hour = std::stoi(match[4]);
        parts.tm_min = std::stoi(match[5]);
        parts.tm_sec = std::stoi(match[6]);
        const auto when = std::chrono::system_clock::from_time_t(timegm(&parts));
        EXPECT_GE(when, std::chrono::floor<std::chrono::seconds>(before)) << line;
        EXPECT_LE(when, after) << line;
        levelOf.emplace(line.substr(std::size_t(match.length(0))), match[7]);
    }
    const auto levelOfLine = [&](const std::string& start) {
        for (const auto& [text, level] : levelOf)
            if (text.starts_with(start)) return level;
        return std::string("(none)");
    };
    EXPECT_EQ(levelOfLine("Quibo Server listening on port"), "INFO");
    EXPECT_EQ(levelOfLine("Database: "), "INFO");
    EXPECT_EQ(levelOfLine(" -> Enter Init"), "DEBUG");
    EXPECT_EQ(levelOfLine("config.json: accesslog 42 is not a file name"), "WARN");
    EXPECT_EQ(levelOfLine("quibo-server: no browser resources"), "WARN");
}
