// What a client can make the server hold is bounded: announced bodies cost
// nothing until their bytes arrive, and admitted-but-unsent bodies have a cap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HttpTestClient.h"
#include "ServerProcess.h"

TEST(Limits, AnnouncedBodiesCostNothingUntilTheyArriveAndAreCappedTogether)
{
    TServerProcess server;
    // Room for two bodies of the largest size, not three.
    server.WriteFile("config.json", R"({"port":0,"maxpendingbody":130000000})");
    ASSERT_TRUE(server.Start()) << server.Output();
    const long before = server.ResidentKiB();
    ASSERT_GT(before, 0);

    constexpr int kPosts = 6;
    std::vector<std::unique_ptr<TTestClient>> clients;
    const auto post = [&] {
        clients.push_back(std::make_unique<TTestClient>(server.Port()));
        return clients.back()->Send("POST /cgi-bin/big.bin HTTP/1.1\r\nHost: a\r\n"
                                    "Content-Type: application/binary\r\nContent-Length: 62914560\r\n\r\nab");
    };
    ASSERT_TRUE(post());
    ASSERT_TRUE(post());
    // A round trip behind them: both are admitted by the time it returns.
    TTestClient probe(server.Port());
    ASSERT_TRUE(probe.Send(GetRequest("/favicon.ico")));
    ASSERT_TRUE(probe.Read());
    int refused = 0;
    for (int i = 2; i < kPosts; ++i) {
        ASSERT_TRUE(post());
        const auto response = clients.back()->Read();
        ASSERT_TRUE(response) << i;
        EXPECT_EQ(response->Status, 503);
        ++refused;
    }
    EXPECT_EQ(refused, kPosts - 2);
    // Both admitted bodies are waiting for their bytes; each holds only what came.
    const long after = server.ResidentKiB();
    EXPECT_LT(after - before, 32 * 1024) << before << " KiB before, " << after << " KiB after";
    clients.clear();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}
