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

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;

namespace {
class Operations : public ::testing::Test {
protected:
    bool StartWith(const std::string& config)
    {
        for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
            FServer->AddPlugin(plugin);
        FServer->AddPlugin("apps/testapp.so", "apps/demo.so");
        FServer->WriteFile("media/hello.txt", "hello");
        FServer->WriteFile("config.json", config);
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

    std::unique_ptr<TServerProcess> FServer = std::make_unique<TServerProcess>();
};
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

TEST_F(Operations, AccessLogLines)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"accesslog":"access.log"})")) << FServer->Output();
    ASSERT_EQ(Send(GetRequest("/media/hello.txt?a=1", "Referer: http://ref.example/\r\nUser-Agent: tester \"1.0\"\\x\r\n"))->Status, 200);
    const std::string handle = NewSession();
    ASSERT_FALSE(handle.empty());
    ASSERT_EQ(Message(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})")->Status, 200);
    ASSERT_EQ(Get("/missing.txt")->Status, 404);

    const std::string text = AwaitLines("access.log", 4);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << text;
    const std::string start = R"(^127\.0\.0\.1 - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\] )";
    const std::string took = R"( \d+\.\d{6} )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(start + R"("GET /media/hello\.txt\?a=1 HTTP/1\.1" 200 \d+ "http://ref\.example/" "tester \\"1\.0\\"\\\\x")" + took + R"("-"$)")))
        << lines[0];
    // Quotes and backslashes above are escaped; a message's line names app and kind.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(start + R"("GET /%7B%22m%22:%22init%22.* HTTP/1\.1" 200 \d+ "-" "-")" + took + R"("demo init"$)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(start + R"("GET /.*" 200 \d+ "-" "-")" + took + R"("demo event"$)")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(start + R"("GET /missing\.txt HTTP/1\.1" 404 \d+ "-" "-")" + took + R"("-"$)")))
        << lines[3];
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

    const std::regex prefix(R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.\d{3}Z (ERROR|WARN|INFO|DEBUG) (.*)$)");
    std::map<std::string, std::string> levelOf;
    std::istringstream stream(FServer->Output());
    for (std::string line; std::getline(stream, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, prefix)) {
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
        levelOf.emplace(match[8], match[7]);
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
