// Changes made outside a page's own request reach it through the server's
// push channel, as a WebSocket and as long polls, carrying what its own next
// event reply would have carried.
#include "TestAppServer.h"
#include "WsTestClient.h"

namespace {
using nlohmann::json;

class LivePush : public TestAppServer {
protected:
    // The reply to a click as the page reads it.
    json Update(const std::string& handle, const std::string& control)
    {
        const auto reply = Click(handle, control);
        if (!reply || reply->Status != 200) return json();
        return ReplyJson(reply->Body);
    }
};
}  // namespace

TEST_F(LivePush, OutsideChangesArriveAsTheEventReplyWouldHaveCarriedThem)
{
    ASSERT_TRUE(StartWith(R"({"port":0})")) << FServer->Output();
    std::string actor, socket, polled, plain;
    for (std::string* handle : {&actor, &socket, &polled, &plain}) {
        *handle = Handle(OpenPage().first);
        ASSERT_FALSE(handle->empty());
    }
    TWsClient ws;
    boost::beast::websocket::response_type upgrade;
    ASSERT_FALSE(ws.Upgrade(FServer->Port(), "/_quibo/live?i=" + socket + "&n=0",
                            "http://127.0.0.1:" + std::to_string(FServer->Port()), upgrade));

    const struct {
        const char* name;
        const char* button;
        const char* caption;
    } cases[] = {
        {"another page's handler", "TellButton", "told"},
        {"a closure that background work handed back", "QueueButton", "queued"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Update(actor, c.button)["m"], "update");
        std::string text;
        const auto read = ws.Read(text);
        ASSERT_FALSE(read) << read.message() << "\n" << FServer->Output();
        const json pushed = ReplyJson(text);
        ++n;
        EXPECT_EQ(pushed["n"], n);
        EXPECT_NE(pushed["o"].get<std::string>().find(c.caption), std::string::npos) << pushed;

        // A long poll that says which update the page applied last.
        const auto poll = Get("/_quibo/live?i=" + polled + "&n=" + std::to_string(n - 1));
        ASSERT_TRUE(poll);
        ASSERT_EQ(poll->Status, 200) << poll->Body;
        EXPECT_EQ(ReplyJson(poll->Body), pushed);
        // A page without a channel takes the change with its next reply.
        EXPECT_EQ(Update(plain, "Edit1"), pushed);
    }
    // The socket page's own reply goes on with the numbering.
    const json own = Update(socket, "Button1");
    EXPECT_EQ(own["n"], n + 1);
    EXPECT_EQ(own["o"].get<std::string>().find("queued"), std::string::npos) << own;
}
