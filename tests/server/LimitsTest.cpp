// What a client can make the server hold is bounded: announced bodies cost
// nothing until their bytes arrive, so announcing more than the bound holds
// back no one else's post.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HttpTestClient.h"
#include "ServerProcess.h"

TEST(Limits, AnnouncedBodiesCostNothingUntilTheyArriveAndHoldBackNoOne)
{
    TServerProcess server;
    // Room for two bodies of the largest size, not three.
    server.WriteFile("config.json", R"({"port":0,"maxpendingbody":130000000})");
    ASSERT_TRUE(server.Start()) << server.Output();
    const long before = server.ResidentKiB();
    ASSERT_GT(before, 0);

    std::vector<std::unique_ptr<TTestClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<TTestClient>(server.Port()));
        ASSERT_TRUE(clients.back()->Send("POST /cgi-bin/big.bin HTTP/1.1\r\nHost: a\r\n"
                                         "Content-Type: application/binary\r\nContent-Length: 62914560\r\n\r\nab"));
    }
    // Another client's form post goes through beside them.
    TTestClient form(server.Port());
    ASSERT_TRUE(form.Send("POST /cgi-bin/FormHandler HTTP/1.1\r\nHost: a\r\nContent-Length: 29\r\n\r\n"
                          "FirstName=Ann&LastName=Lee&x="));
    const auto answer = form.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    // Every announced body is still waiting for its bytes; each holds only what came.
    for (auto& client : clients)
        EXPECT_TRUE(client->Quiet());
    const long after = server.ResidentKiB();
    EXPECT_LT(after - before, 32 * 1024) << before << " KiB before, " << after << " KiB after";
    clients.clear();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}
