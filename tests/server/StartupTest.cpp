/*
 * Checks how the server starts from config.json and its command line, and what it writes back on
 * stop. Defaults are added, unknown members keep their place, a command-line port is stored, and a
 * broken or unwritable config is left byte for byte as it was. Each failure case expects the
 * process to end with status 1 and print its reason. Prefetch progress and debug trace lines are
 * matched once their log prefixes are stripped.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "BusyPort.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

using nlohmann::ordered_json;

namespace {
// ordered_json keeps members in file order, so a dump can be compared with exact expected text,
// order included.
ordered_json ConfigOf(const TServerProcess& server)
{
    return ordered_json::parse(server.ReadFile("config.json"));
}

}  // namespace

TEST(Startup, WritesConfigBackWithPortResourceAndEmptyRedir)
{
    TServerProcess server;
    ASSERT_TRUE(server.Start({"0"})) << server.Output();
    TTestClient client(server.Port());
    ASSERT_TRUE(client.Send(GetRequest("/demo")));
    ASSERT_TRUE(client.Read());
    EXPECT_EQ(server.Stop(), 0);
    // No config.json existed before start, so this whole text, with its key order, two-space
    // indent and final newline, is what the server writes from defaults.
    EXPECT_EQ(server.ReadFile("config.json"), "{\n  \"port\": 0,\n  \"redir\": [],\n  \"resource\": 0\n}\n");
}

TEST(Startup, UnknownMembersSurviveAndResourceIsNormalised)
{
    TServerProcess server;
    server.WriteFile("config.json", R"({"custom":{"keep":[1,"two"]},"resource":7,"port":0,"connectionstring":"x"})");
    ASSERT_TRUE(server.Start({"nonsense", "1", "2", "3"})) << server.Output();  // four arguments: ignored
    EXPECT_NE(server.Port(), 80);
    EXPECT_EQ(server.Stop(), 0);
    const auto config = ConfigOf(server);
    // Resource 7 comes back as 2, while every other member, the unknown custom one included, keeps
    // its value and its place.
    EXPECT_EQ(config.dump(), R"({"custom":{"keep":[1,"two"]},"resource":2,"port":0,"connectionstring":"x"})");
}

TEST(Startup, CommandLinePortWinsAndIsStored)
{
    const auto port = TBusyPort().Port();  // free again once released
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":1})");
    ASSERT_TRUE(server.Start({std::to_string(port)})) << server.Output();
    EXPECT_EQ(server.Port(), port);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(ConfigOf(server)["port"], port);
}

TEST(Startup, BrokenConfigIsReportedUsedAsDefaultsAndLeftAlone)
{
    TServerProcess server;
    const std::string broken = "{\"port\": 12,";
    server.WriteFile("config.json", broken);
    ASSERT_TRUE(server.Start({"0"})) << server.Output();
    // The parse error is reported and start goes on with defaults, yet stop must leave the broken
    // text untouched.
    EXPECT_NE(server.Output().find("config.json is not a JSON object"), std::string::npos);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.ReadFile("config.json"), broken);
}

// Headless there is no operator to pick another port: the server ends with
// the reason, so a service manager sees it, and keeps config.json as it was.
TEST(Startup, CannotListenEndsTheServerWithTheReason)
{
    // Held for the whole loop, so its port stays taken while the first case runs.
    TBusyPort busy;
    const struct {
        std::string port;
        std::string reason;
    } cases[] = {
        {std::to_string(busy.Port()), "Address already in use"},
        {"65536", "bad port: 65536"},
        {"-1", "bad port: -1"},
    };
    const std::string config = R"({"port":0,"custom":true})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        TServerProcess server;
        server.WriteFile("config.json", config);
        // Start is false because the failure line shows or the process ends before any listening
        // line. WaitForExit then collects the exit status.
        EXPECT_FALSE(server.Start({c.port}));
        EXPECT_EQ(TServerProcess::ExitCode(server.WaitForExit()), 1) << server.Output();
        EXPECT_NE(server.Output().find("未正常启动Quibo服务程序，请检查端口是否被占用！"), std::string::npos);
        EXPECT_NE(server.Output().find("quibo-server: cannot listen on port " + c.port + ": " + c.reason),
                  std::string::npos)
            << server.Output();
        EXPECT_EQ(server.ReadFile("config.json"), config);
    }
}

TEST(Startup, MissingVclsEndsTheServerWithTheReason)
{
    TServerProcess server;
    // Without the vcls folder prefetch fails, so the server must end before it ever prints a
    // listening line.
    std::filesystem::remove(server.Base() / "vcls");
    EXPECT_FALSE(server.Start({"0"}));
    EXPECT_EQ(TServerProcess::ExitCode(server.WaitForExit()), 1) << server.Output();
    EXPECT_NE(server.Output().find("quibo-server: prefetch failed"), std::string::npos) << server.Output();
    EXPECT_EQ(server.Output().find("listening"), std::string::npos);
}

TEST(Startup, PrefetchProgressAndTraceLines)
{
    TServerProcess server;
    server.AddPlugin("vcls/qbtbutton.so");
    server.AddPlugin("vcls/qbtedit.so");
    server.AddPlugin("apps/testapp.so", "apps/demo.so");
    server.SetDebug(true);
    ASSERT_TRUE(server.Start({"0"})) << server.Output();
    // Messages drops each line's timestamp and level, so the progress block can be matched whole.
    // Counting restarts per folder: two vcls, then one application.
    const std::string startup = server.Messages();
    EXPECT_NE(startup.find("Prefetch Vcls\n1 / 2 qbtbutton.so\n2 / 2 qbtedit.so\nPrefetch Applications\n1 / 1 demo.so\n"),
              std::string::npos)
        << startup;

    TTestClient client(server.Port());
    ASSERT_TRUE(client.Send(GetRequest("/shop?q=1")));
    ASSERT_TRUE(client.Read());
    EXPECT_EQ(server.Stop(), 0);
    // The debug trace shows the path without its slash and the query with its equals sign
    // percent-escaped.
    EXPECT_NE(server.Messages().find(" -> Enter OnGetDocument\n -> Get ClientCnx\n -> Get sPath : shop\n"
                                   " -> shop, Params : q%3D1\n -> Get iShunt\n"),
              std::string::npos)
        << server.Output();
}

TEST(Startup, BadRedirEndsRequestsInTheErrorPathButFilesAreStillServed)
{
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":0,"redir":5})");
    server.WriteFile("dist/vue.js", "v");
    ASSERT_TRUE(server.Start()) << server.Output();
    // Two rounds on fresh connections show that a request ending in the error path still lets
    // later requests be answered.
    for (int i = 0; i < 2; ++i) {
        TTestClient client(server.Port());
        ASSERT_TRUE(client.Send(GetRequest("/shop")));
        EXPECT_EQ(client.Read()->Status, 404);
        ASSERT_TRUE(client.Send(GetRequest("/dist/vue.js")));
        EXPECT_EQ(client.Read()->Body, "v");
    }
    EXPECT_EQ(server.Stop(), 0);
}

TEST(Startup, ConfigThatCannotBeWrittenStaysWholeAndTheExitStatusSaysSo)
{
    TServerProcess server;
    const std::string old = R"({"port":0,"connectionstring":"kept whole","custom":[1,2,3]})";
    server.WriteFile("config.json", old);
    ASSERT_TRUE(server.Start()) << server.Output();
    // Applied to the running process, so only the write-back at stop hits it. Afterwards the old
    // file must be intact and no .qbtmp file may remain in the base folder.
    ASSERT_TRUE(server.LimitFileSize(10));  // a full disk: the write-back gets ten bytes in
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_NE(server.Output().find("config.json not written, the old file is kept"), std::string::npos)
        << server.Output();
    EXPECT_EQ(server.ReadFile("config.json"), old);
    for (const auto& entry : std::filesystem::directory_iterator(server.Base()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".qbtmp")) << entry.path();
}

TEST(Startup, RefusedConfigPortIsNamedAndTheCommandLineStillWins)
{
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":"8080"})");
    ASSERT_TRUE(server.Start({"0"})) << server.Output();
    EXPECT_NE(server.Output().find(R"(config.json: port "8080" is not a port)"), std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(ConfigOf(server)["port"], 0);
}
