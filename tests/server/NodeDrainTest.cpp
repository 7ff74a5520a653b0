#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>
#include <memory>
#include <regex>
#include <thread>

#include "TestAppServer.h"
#include "WsTestClient.h"

using nlohmann::json;

namespace {
using NodeServer = TestAppServer;
}  // namespace

TEST_F(NodeServer, HealthAndNumbersNameTheNode)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"node":7,"trustproxy":"127.0.0.1"})")) << FServer->Output();

    const auto health = Get("/_quibo/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->Status, 200);
    EXPECT_EQ(health->Header("Content-Type"), "application/json");
    EXPECT_EQ(health->Header("Cache-Control"), "no-store");
    const json state = json::parse(health->Body);
    EXPECT_EQ(state["node"], 7);
    EXPECT_EQ(state["sessions"], 0);
    EXPECT_EQ(state["draining"], false);
    EXPECT_TRUE(state["uptime"].is_number_integer() && state["uptime"] >= 0) << health->Body;
    {
        TTestClient client(FServer->Port());
        ASSERT_TRUE(client.Send("HEAD /_quibo/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        const auto head = client.Read(true);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->Status, 200);
        EXPECT_EQ(head->Header("Content-Type"), "application/json");
        EXPECT_TRUE(head->Body.empty());
    }

    const auto bootstrap = Get("/demo");
    ASSERT_TRUE(bootstrap);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(bootstrap->Body, match, std::regex(R"(qbinit\('[^']*',([0-9]+)\))")));
    EXPECT_EQ(std::stoi(match[1]) / 10000, 7) << match[1];

    // A page keeps a number of its own node and gets a fresh one for any other.
    const struct {
        const char* headers;
        const char* kept;  // nullptr: a fresh number of node 7
    } cases[] = {
        {"shuntflag: 71234\r\n", "71234"},
        {"Shuntflag: 79999\r\n", "79999"},
        {"", nullptr},
        {"shuntflag: 0\r\n", nullptr},
        {"shuntflag: 1234\r\n", nullptr},
        {"shuntflag: 81234\r\n", nullptr},
        {"shuntflag: x\r\n", nullptr},
    };
    for (const auto& c : cases) {
        const auto [page, number] = OpenPage(c.headers);
        ASSERT_FALSE(number.empty()) << c.headers << page;
        if (c.kept) EXPECT_EQ(number, c.kept);
        else EXPECT_EQ(std::stoi(number) / 10000, 7) << c.headers << number;
    }
    EXPECT_EQ(Health()["sessions"], std::size(cases));

    // From the trusted proxy the app sees the forwarded address.
    const auto [page, number] = OpenPage("X-Forwarded-For: 6.6.6.6, 203.0.113.9\r\n");
    EXPECT_NE(page.find("203.0.113.9"), std::string::npos) << page;
    EXPECT_EQ(page.find("6.6.6.6"), std::string::npos);
}

TEST_F(NodeServer, WithoutNodeNumbersPassAsTheyCame)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"trustproxy":["10.9.9.9"]})")) << FServer->Output();
    const json state = Health();
    EXPECT_TRUE(state.contains("node") && state["node"].is_null()) << state;

    const auto bootstrap = Get("/demo");
    ASSERT_TRUE(bootstrap);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(bootstrap->Body, match, std::regex(R"(qbinit\('[^']*',([0-9]+)\))")));
    EXPECT_LT(std::stoi(match[1]), 10000);

    // The forged address of a peer that is no trusted proxy is ignored.
    const auto [page, number] = OpenPage("shuntflag: 71234\r\nX-Forwarded-For: 203.0.113.9\r\n");
    EXPECT_EQ(number, "71234");
    EXPECT_EQ(page.find("203.0.113.9"), std::string::npos);
    EXPECT_NE(page.find("127.0.0.1"), std::string::npos) << page;
}

// A bad node is reported and the server runs as one without a node.
TEST(NodeSetting, InvalidNodeIsReportedAndTheServerStarts)
{
    const struct {
        const char* config;
        const char* option;  // the command line's, or nullptr
    } cases[] = {
        {R"({"port":0,"node":"abc"})", nullptr},
        {R"({"port":0,"node":214748})", nullptr},
        {R"({"port":0,"node":2.5})", nullptr},
        {R"({"port":0,"node":3})", "--node=0"},  // the command line wins, bad or not
        {R"({"port":0})", "--node=seven"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        TServerProcess server;
        server.WriteFile("config.json", c.config);
        std::vector<std::string> args{"0"};
        if (c.option) args.insert(args.begin(), c.option);
        ASSERT_TRUE(server.Start(args)) << server.Output();
        EXPECT_NE(server.Output().find("is not a node"), std::string::npos) << server.Output();
        TTestClient client(server.Port());
        ASSERT_TRUE(client.Send(GetRequest("/_quibo/health")));
        const auto health = client.Read();
        ASSERT_TRUE(health);
        EXPECT_TRUE(json::parse(health->Body)["node"].is_null()) << health->Body;
        EXPECT_EQ(server.Stop(), 0);
    }
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":0,"node":3})");
    ASSERT_TRUE(server.Start({"--node=12", "0"})) << server.Output();
    TTestClient client(server.Port());
    ASSERT_TRUE(client.Send(GetRequest("/_quibo/health")));
    const auto health = client.Read();
    ASSERT_TRUE(health);
    EXPECT_EQ(json::parse(health->Body)["node"], 12);
}

TEST(ListenSetting, ServesOnTheGivenAddressOnly)
{
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":0,"listen":"127.0.0.2"})");
    ASSERT_TRUE(server.Start()) << server.Output();
    TTestClient client(server.Port(), "127.0.0.2");
    ASSERT_TRUE(client.Send(GetRequest("/_quibo/health")));
    const auto health = client.Read();
    ASSERT_TRUE(health);
    EXPECT_EQ(health->Status, 200);
    EXPECT_TRUE(ConnectionRefused(server.Port(), "127.0.0.1"));
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(server.ReadFile("config.json").find("\"listen\": \"127.0.0.2\""), std::string::npos);
}

TEST(ListenSetting, AddressThatCannotBeBoundEndsTheServerWithTheReason)
{
    const struct {
        const char* listen;
        const char* reason;
    } cases[] = {
        {"192.0.2.1", "cannot listen on 192.0.2.1 port 0: Cannot assign requested address"},  // not this host's
        {"nonsense", "cannot listen on nonsense port 0: bad listen address: nonsense"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listen);
        TServerProcess server;
        const std::string config = std::string(R"({"port":0,"listen":")") + c.listen + "\"}";
        server.WriteFile("config.json", config);
        EXPECT_FALSE(server.Start());
        EXPECT_EQ(TServerProcess::ExitCode(server.WaitForExit()), 1) << server.Output();
        EXPECT_NE(server.Output().find(std::string("quibo-server: ") + c.reason), std::string::npos) << server.Output();
        EXPECT_EQ(server.ReadFile("config.json"), config);
    }
}

// While draining, live pages are served and new ones refused; the deadline
// ends it in order (config.json written back, exit status 0).
TEST_F(NodeServer, DrainServesLivePagesUntilTheDeadline)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"draintimeout":4})")) << FServer->Output();
    const auto [page, number] = OpenPage("shuntflag: 1234\r\n");
    const std::string handle = Handle(page);
    ASSERT_FALSE(handle.empty()) << page;

    ASSERT_TRUE(TermAndAwaitDrain()) << FServer->Output();
    const auto health = Get("/_quibo/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->Status, 503);
    EXPECT_EQ(json::parse(health->Body)["sessions"], 1);

    const auto click = Click(handle, "Button1");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->Status, 200);
    EXPECT_EQ(ReplyJson(click->Body)["m"], "update");
    const auto heart = Message(R"({"m":"heart","i":)" + handle + "}");
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->Status, 200);

    const auto refused = Message(kInit, "shuntflag: 1234\r\n");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, 503);
    EXPECT_EQ(refused->Header("X-Quibo-Session"), "draining");
    EXPECT_EQ(Health()["sessions"], 1);  // the refused init made no session

    const auto bootstrap = Get("/demo");
    ASSERT_TRUE(bootstrap);
    EXPECT_EQ(bootstrap->Status, 200);
    EXPECT_TRUE(FServer->Running());

    const auto status = FServer->WaitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status) << FServer->Output();
    EXPECT_EQ(TServerProcess::ExitCode(status), 0);
    EXPECT_NE(FServer->ReadFile("config.json").find("\"resource\": 0"), std::string::npos);
}

// Nothing to wait for, development mode, or asked again: the server closes
// at once, in order, and the next one takes its port straight away.
TEST_F(NodeServer, StopsAtOnceWhenThereIsNothingToDrainOrWhenAskedAgain)
{
    const struct {
        const char* name;
        int drainTimeout;
        bool livePage;
        int second;  // the signal after the drain began, or 0 for none
        const char* more = "";  // further settings
    } cases[] = {
        {"no live page", 600, false, 0},
        {"draintimeout 0", 0, true, 0},
        {"second SIGTERM", 600, true, SIGTERM},
        {"SIGINT while draining", 600, true, SIGINT},
        {"development mode", 600, true, 0, R"(,"dev":true)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FServer = std::make_unique<TServerProcess>();
        const std::string config = R"({"port":0,"draintimeout":)" + std::to_string(c.drainTimeout) + c.more + "}";
        ASSERT_TRUE(StartWith(config)) << FServer->Output();
        // A connection the server closes itself leaves its side of it behind.
        TTestClient open(FServer->Port());
        if (c.livePage) {
            ASSERT_FALSE(Handle(OpenPage().first).empty());
        }
        if (c.second) {
            ASSERT_TRUE(TermAndAwaitDrain());
            kill(FServer->Pid(), c.second);
        } else {
            kill(FServer->Pid(), SIGTERM);
        }
        const auto status = FServer->WaitForExit(std::chrono::seconds(15));
        ASSERT_TRUE(status) << FServer->Output();
        EXPECT_EQ(TServerProcess::ExitCode(status), 0) << FServer->Output();
        EXPECT_NE(FServer->ReadFile("config.json").find("\"resource\": 0"), std::string::npos);
        EXPECT_EQ(FServer->Output().find("draining") != std::string::npos, c.second != 0) << FServer->Output();

        const std::string port = std::to_string(FServer->Port());
        FServer = std::make_unique<TServerProcess>();
        ASSERT_TRUE(StartWith(config, {port})) << FServer->Output();
        EXPECT_EQ(std::to_string(FServer->Port()), port);
    }
}

// Closing while background work waits in Synchronize: the work is cancelled
// with its form and released, and the server ends in order, at once.
TEST_F(NodeServer, CloseReleasesBackgroundWorkWaitingForTheCore)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"draintimeout":600})")) << FServer->Output();
    const std::string handle = Handle(OpenPage().first);
    ASSERT_FALSE(handle.empty());
    const auto click = Click(handle, "WorkButton");
    ASSERT_TRUE(click);
    ASSERT_EQ(click->Status, 200);
    // A worker takes the work up soon after the click.
    const std::string metrics = AwaitMetric("quibo_background_running 1");
    EXPECT_NE(metrics.find("\nquibo_background_running 1\n"), std::string::npos) << metrics;
    kill(FServer->Pid(), SIGINT);
    const auto status = FServer->WaitForExit(std::chrono::seconds(15));
    ASSERT_TRUE(status) << FServer->Output();
    EXPECT_EQ(TServerProcess::ExitCode(status), 0) << FServer->Output();
    EXPECT_EQ(FServer->Output().find("left to end alone"), std::string::npos) << FServer->Output();
}

// Work that outlives its page, and cannot be cut short, holds the drain until
// it is done; closing at once would have left it to end alone.
TEST_F(NodeServer, DrainWaitsForBackgroundWorkToEnd)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"draintimeout":30})")) << FServer->Output();
    const std::string handle = Handle(OpenPage().first);
    ASSERT_FALSE(handle.empty());
    ASSERT_TRUE(Click(handle, "LongWorkButton"));
    const std::string metrics = AwaitMetric("quibo_background_running 1");
    ASSERT_NE(metrics.find("\nquibo_background_running 1\n"), std::string::npos) << metrics;
    ASSERT_TRUE(Click(handle, "CloseButton"));
    ASSERT_EQ(Health()["sessions"], 0);

    ASSERT_TRUE(TermAndAwaitDrain()) << "no page is left, but the work runs";
    const auto status = FServer->WaitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status) << FServer->Output();
    EXPECT_EQ(TServerProcess::ExitCode(status), 0) << FServer->Output();
    EXPECT_EQ(FServer->Output().find("left to end alone"), std::string::npos) << FServer->Output();
}

// A draining server's pages keep their push channels, and hear of changes,
// until the drain ends; then each channel is closed as the server goes.
TEST_F(NodeServer, DrainKeepsPushChannelsOpenUntilTheEnd)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"draintimeout":3})")) << FServer->Output();
    const std::string actor = Handle(OpenPage().first), listener = Handle(OpenPage().first);
    ASSERT_FALSE(actor.empty());
    ASSERT_FALSE(listener.empty());
    TWsClient ws;
    boost::beast::websocket::response_type upgrade;
    ASSERT_FALSE(ws.Upgrade(FServer->Port(), "/_quibo/live?i=" + listener + "&n=0",
                            "http://127.0.0.1:" + std::to_string(FServer->Port()), upgrade));

    ASSERT_TRUE(TermAndAwaitDrain()) << FServer->Output();
    ASSERT_TRUE(Click(actor, "TellButton"));
    std::string text;
    ASSERT_FALSE(ws.Read(text)) << "the channel is open while the server drains";
    EXPECT_NE(ReplyJson(text)["o"].get<std::string>().find("told"), std::string::npos) << text;

    // The server does not wait for the closing handshake: the client reads
    // the close frame, then fails to answer it.
    EXPECT_TRUE(ws.Read(text, std::chrono::seconds(15)));
    EXPECT_EQ(ws.CloseCode(), boost::beast::websocket::close_code::going_away);
    const auto status = FServer->WaitForExit(std::chrono::seconds(15));
    ASSERT_TRUE(status) << FServer->Output();
    EXPECT_EQ(TServerProcess::ExitCode(status), 0) << FServer->Output();
}
