#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <thread>

#include "FakeMonitor.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

// The server's monitor socket lies in its base folder (see TServerProcess).
namespace {
std::optional<TResponse> Get(std::uint16_t port, const std::string& target)
{
    TTestClient client(port);
    if (!client.Send(GetRequest(target))) return std::nullopt;
    return client.Read();
}
}  // namespace

// A monitor that takes every connection and never answers held the core
// thread a second per bootstrap page; now every page is answered, the
// texts that do not fit the queue are dropped and counted, and the server
// still shuts down in order.
TEST(MonitorChannel, AMonitorThatNeverAnswersDoesNotHoldUpRequests)
{
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":0})");
    TFakeMonitor monitor(server.Base() / "TMsgMonitor", TFakeMonitor::TMode::NeverAnswers);
    ASSERT_TRUE(monitor.Listening());
    ASSERT_TRUE(server.Start()) << server.Output();
    constexpr int Pages = 100;
    int answered = 0;
    for (int i = 0; i < Pages; ++i) {
        const auto page = Get(server.Port(), "/page" + std::to_string(i));
        answered += page && page->Status == 200 && page->Body.find("page" + std::to_string(i)) != std::string::npos;
    }
    EXPECT_EQ(answered, Pages);
    EXPECT_EQ(server.Stop(), 0);
    std::smatch dropped;
    const std::string& output = server.Output();
    ASSERT_TRUE(std::regex_search(output, dropped, std::regex("Monitor channel: ([0-9]+) texts dropped"))) << output;
    EXPECT_GT(std::stoi(dropped[1]), 0);
    EXPECT_LE(std::stoi(dropped[1]) + monitor.Connections(), static_cast<std::size_t>(Pages));
}

// A base folder that others may enter is no place for the monitor's socket:
// the server says so and sends nothing, until the folder is private again.
TEST(MonitorChannel, AFolderOpenToOthersGetsNothing)
{
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":0})");
    ASSERT_EQ(chmod(server.Base().c_str(), 0755), 0);
    TFakeMonitor monitor(server.Base() / "TMsgMonitor", TFakeMonitor::TMode::Answers);
    ASSERT_TRUE(monitor.Listening());
    ASSERT_TRUE(server.Start()) << server.Output();

    ASSERT_TRUE(Get(server.Port(), "/refused"));
    const std::string refusal = "Monitor channel off: " + server.Base().string() + " is open to others";
    for (int i = 0; i < 200 && server.Output().find(refusal) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(server.Output().find(refusal), std::string::npos) << server.Output();
    EXPECT_EQ(monitor.Connections(), 0u);

    ASSERT_EQ(chmod(server.Base().c_str(), 0700), 0);
    const auto page = Get(server.Port(), "/accepted");
    ASSERT_TRUE(page);
    const auto messages = monitor.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(FakeMonitorText(messages[0]), page->Body);
    EXPECT_EQ(server.Stop(), 0);
}
