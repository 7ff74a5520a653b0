// config.json "sessiontimeout": how long a session outlives its last
// heartbeat, and how often its page sends one.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace {
bool StartDemo(TServerProcess& server, const std::string& config)
{
    for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
        server.AddPlugin(plugin);
    server.AddPlugin("apps/testapp.so", "apps/demo.so");
    server.WriteFile("config.json", config);
    return server.Start({"0"});
}

std::optional<TResponse> Get(std::uint16_t port, const std::string& path)
{
    TTestClient client(port);
    if (!client.Send(GetRequest(path, "shuntflag: 7\r\n"))) return std::nullopt;
    return client.Read();
}

// The whole page of a new session, or "" when none came.
std::string InitPage(std::uint16_t port)
{
    const auto init = Get(port, MessagePath(R"({"m":"init","url":"demo.qb","params":"","os":1,"screenwidth":1,"screenheight":1})"));
    if (!init || init->Status != 200) return {};
    const auto reply = ReplyJson(init->Body);
    return reply.value("m", "") == "html" ? reply.value("o", "") : std::string();
}

std::string Capture(const std::string& page, const char* pattern)
{
    std::smatch match;
    return std::regex_search(page, match, std::regex(pattern)) ? match[1].str() : "(none)";
}

// The page's heartbeat interval in milliseconds, as its script sets it.
std::string HeartbeatInterval(const std::string& page)
{
    return Capture(page, R"(this\.qbstart\(\{heartbeat:([0-9]+)[,}])");
}

// The status of a heartbeat for the form and its X-Quibo-Session header.
std::pair<int, std::string> Heartbeat(std::uint16_t port, const std::string& handle)
{
    const auto response = Get(port, MessagePath(R"({"m":"heart","i":)" + handle + "}"));
    return response ? std::pair{response->Status, response->Header("X-Quibo-Session")} : std::pair{0, std::string("(none)")};
}

int LiveSessions(std::uint16_t port)
{
    const auto health = Get(port, "/_quibo/health");
    return health && health->Status == 200 ? nlohmann::json::parse(health->Body).value("sessions", -1) : -1;
}
}  // namespace

// The page's heartbeat follows the setting, well inside it; a value that is
// no whole number from 10 to 86400 is reported and 600 s stay.
TEST(SessionTimeout, SettingChoosesThePagesHeartbeatAndABadValueKeepsTheDefault)
{
    const struct {
        const char* config;
        const char* interval;
        bool reported;
    } cases[] = {
        {R"({"port":0})", "590000", false},
        {R"({"port":0,"sessiontimeout":30})", "20000", false},
        {R"({"port":0,"sessiontimeout":10})", "5000", false},  // never below half the timeout
        {R"({"port":0,"sessiontimeout":9})", "590000", true},
        {R"({"port":0,"sessiontimeout":86401})", "590000", true},
        {R"({"port":0,"sessiontimeout":"30"})", "590000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        TServerProcess server;
        ASSERT_TRUE(StartDemo(server, c.config)) << server.Output();
        EXPECT_EQ(HeartbeatInterval(InitPage(server.Port())), c.interval);
        EXPECT_EQ(server.Output().find("sessiontimeout") != std::string::npos, c.reported) << server.Output();
        EXPECT_EQ(server.Stop(), 0);
    }
}

// Under a short timeout a page that keeps sending heartbeats keeps its
// session, while one left alone is swept and then answered as gone.
TEST(SessionTimeout, ASilentSessionIsSweptWhileAHeartbeatingOneStays)
{
    TServerProcess server;
    ASSERT_TRUE(StartDemo(server, R"({"port":0,"sessiontimeout":10})")) << server.Output();
    const std::string kept = Capture(InitPage(server.Port()), "clientid:([0-9]+),");
    const std::string silent = Capture(InitPage(server.Port()), "clientid:([0-9]+),");
    ASSERT_EQ(LiveSessions(server.Port()), 2);
    // The timeout, two sweep ticks, and ample room on a busy machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (LiveSessions(server.Port()) > 1 && std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(Heartbeat(server.Port(), kept).first, 200);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(LiveSessions(server.Port()), 1);
    EXPECT_EQ(Heartbeat(server.Port(), silent), std::pair(404, std::string("gone")));
    EXPECT_EQ(Heartbeat(server.Port(), kept), std::pair(200, std::string()));
    EXPECT_EQ(server.Stop(), 0);
}
