#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>
#include <memory>
#include <regex>
#include <thread>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

using nlohmann::json;

namespace {
const std::string kInit =
    R"({"m":"init","url":"demo.qb","params":"","os":1,"clientwidth":800,"clientheight":600,"bodywidth":800,)"
    R"("bodyheight":0,"innerwidth":800,"innerheight":600,"screenwidth":1920,"screenheight":1080,)"
    R"("availwidth":1920,"availheight":1040,"devicepixelratio":1,"orientation":"0"})";

// A server with the test app as "demo".
class NodeServer : public ::testing::Test {
protected:
    bool StartWith(const std::string& config, std::vector<std::string> args = {"0"})
    {
        for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
            FServer->AddPlugin(plugin);
        FServer->AddPlugin("apps/testapp.so", "apps/demo.so");
        FServer->WriteFile("config.json", config);
        return FServer->Start(std::move(args));
    }

    std::optional<TResponse> Get(const std::string& target, const std::string& headers = "", const char* address = "127.0.0.1")
    {
        TTestClient client(FServer->Port(), address);
        if (!client.Send(GetRequest(target, headers))) return std::nullopt;
        return client.Read();
    }
    std::optional<TResponse> Message(const std::string& json, const std::string& headers = "")
    {
        return Get(MessagePath(json), headers);
    }

    json Health()
    {
        const auto response = Get("/_quibo/health");
        if (!response) return json();
        return json::parse(response->Body, nullptr, false);
    }

    // The page of a new session and the number it carries, or "" when init failed.
    std::pair<std::string, std::string> OpenPage(const std::string& headers = "")
    {
        const auto init = Message(kInit, headers);
        if (!init || init->Status != 200) return {};
        const std::string page = ReplyJson(init->Body)["o"];
        std::smatch match;
        if (!std::regex_search(page, match, std::regex("shuntflag:([0-9]+)\r\n"))) return {page, ""};
        return {page, match[1]};
    }

    static std::string Handle(const std::string& page)
    {
        std::smatch match;
        return std::regex_search(page, match, std::regex("clientid:([0-9]+),")) ? std::string(match[1]) : "";
    }

    // SIGTERM, then the health address until it says the server drains
    // (the signal is handled between requests).
    bool TermAndAwaitDrain()
    {
        kill(FServer->Pid(), SIGTERM);
        for (int i = 0; i < 60; ++i) {
            if (Health().value("draining", false)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::unique_ptr<TServerProcess> FServer = std::make_unique<TServerProcess>();
};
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

    const auto click = Message(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})");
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

// Nothing to wait for, or asked again: the server closes at once, in order.
TEST_F(NodeServer, StopsAtOnceWhenThereIsNothingToDrainOrWhenAskedAgain)
{
    const struct {
        const char* name;
        int drainTimeout;
        bool livePage;
        int second;  // the signal after the drain began, or 0 for none
    } cases[] = {
        {"no live page", 600, false, 0},
        {"draintimeout 0", 0, true, 0},
        {"second SIGTERM", 600, true, SIGTERM},
        {"SIGINT while draining", 600, true, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FServer = std::make_unique<TServerProcess>();
        ASSERT_TRUE(StartWith(R"({"port":0,"draintimeout":)" + std::to_string(c.drainTimeout) + "}")) << FServer->Output();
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
    }
}

// Closing while background work waits in Synchronize: the work is cancelled
// with its form and released, and the server ends in order, at once.
TEST_F(NodeServer, CloseReleasesBackgroundWorkWaitingForTheCore)
{
    ASSERT_TRUE(StartWith(R"({"port":0,"draintimeout":600})")) << FServer->Output();
    const std::string handle = Handle(OpenPage().first);
    ASSERT_FALSE(handle.empty());
    const auto click = Message(R"({"m":"event","i":)" + handle + R"(,"c":"WorkButton","e":"onclick","v":""})");
    ASSERT_TRUE(click);
    ASSERT_EQ(click->Status, 200);
    // A worker takes the work up soon after the click.
    std::string metrics;
    for (int i = 0; i < 100 && metrics.find("\nquibo_background_running 1\n") == std::string::npos; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto answer = Get("/_quibo/metrics");
        ASSERT_TRUE(answer);
        metrics = answer->Body;
    }
    EXPECT_NE(metrics.find("\nquibo_background_running 1\n"), std::string::npos) << metrics;
    kill(FServer->Pid(), SIGINT);
    const auto status = FServer->WaitForExit(std::chrono::seconds(15));
    ASSERT_TRUE(status) << FServer->Output();
    EXPECT_EQ(TServerProcess::ExitCode(status), 0) << FServer->Output();
    EXPECT_EQ(FServer->Output().find("left to end alone"), std::string::npos) << FServer->Output();
}
