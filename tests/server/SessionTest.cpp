#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <future>
#include <regex>
#include <thread>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "PropertyBag.h"
#include "ServerProcess.h"

namespace {
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
            FServer.AddPlugin(plugin);
        FServer.AddPlugin("apps/testapp.so", "apps/demo.so");
        FServer.SetDebug(true);
        ASSERT_TRUE(FServer.Start()) << FServer.Output();
    }

    std::optional<TResponse> Get(const std::string& json, const std::string& headers = "shuntflag: 7\r\n")
    {
        TTestClient client(FServer.Port());
        if (!client.Send(GetRequest(MessagePath(json), headers))) return std::nullopt;
        return client.Read();
    }

    static nlohmann::json Reply(const TResponse& response) { return ReplyJson(response.Body); }

    // A new session of the demo app; its form handle, or "" if none.
    std::string NewSession(const std::string& params = "")
    {
        const auto init =
            Get(R"({"m":"init","url":"demo.qb","params":")" + params + R"(","os":1,"screenwidth":1,"screenheight":1})");
        if (!init || init->Status != 200) return {};
        std::smatch match;
        const std::string page = Reply(*init)["o"];
        return std::regex_search(page, match, std::regex("clientid:([0-9]+),")) ? match[1].str() : std::string();
    }

    TServerProcess FServer;
};
}  // namespace

TEST_F(Session, InitEventHeartbeatThroughHttp)
{
    const auto init = Get(R"({"m":"init","url":"demo.qb","params":"q%3D1","os":1,"clientwidth":800,"clientheight":600,)"
                          R"("bodywidth":800,"bodyheight":0,"innerwidth":800,"innerheight":600,"screenwidth":1920,)"
                          R"("screenheight":1080,"availwidth":1920,"availheight":1040,"availheight":1040,)"
                          R"("devicepixelratio":1,"orientation":"0"})");
    ASSERT_TRUE(init);
    ASSERT_EQ(init->Status, 200);
    EXPECT_EQ(init->Header("Content-Type"), "text/html");
    // Plain ASCII on the wire.
    EXPECT_TRUE(std::all_of(init->Body.begin(), init->Body.end(), [](char c) { return c > 0x1F && c < 0x7F; }));
    const auto html = Reply(*init);
    ASSERT_EQ(html["m"], "html");
    const std::string page = html["o"];
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page, match, std::regex("clientid:([0-9]+),")));
    const std::string handle = match[1];
    EXPECT_NE(page.find("shuntflag:7\r\n"), std::string::npos);
    EXPECT_EQ(FServer.ReadFile("_qbtemp.html"), page);

    const auto click = Get(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})");
    ASSERT_TRUE(click);
    EXPECT_EQ(Reply(*click), nlohmann::json::parse(R"({"m":"update","o":"this.Button1__caption=\"Clicked\";","n":1})"));

    const auto heart = Get(R"({"m":"heart","i":)" + handle + "}");
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->Body, "%7B%22m%22%3A%22ok%22%7D");

    for (const std::string& bad : std::vector<std::string>{R"({"m":"heart","i":123})", R"({"m":"event","i":123,"c":"Button1"})",
                                  R"({"m":"event","i":"x","c":"Button1"})", R"({"m":"other","i":)" + handle + "}"}) {
        const auto response = Get(bad);
        ASSERT_TRUE(response) << bad;
        EXPECT_EQ(response->Status, 404) << bad;
    }
    // The session is still there after the bad requests.
    EXPECT_EQ(Get(R"({"m":"heart","i":)" + handle + "}")->Status, 200);

    ASSERT_EQ(FServer.Stop(), 0);
    const std::string output = FServer.Messages();
    const auto enter = output.find(" -> Enter Init\nLoad Apps dll.\n0 Assigned fLoad.\n1 fLoad Form Success.\n");
    EXPECT_NE(enter, std::string::npos);
    EXPECT_NE(output.find("7 Before qbFormToHtml.\n8 After qbFormToHtml.\n{\"m\":\"html\",\"o\":\"<!DOCTYPE html>", enter),
              std::string::npos);
    EXPECT_NE(output.find(" -> Enter event\n -> Get Form\n{\"m\":\"update\",\"o\":\"this.Button1__caption=\\\"Clicked\\\";\",\"n\":1}"),
              std::string::npos);
}

// A handler that pumps the loop while the page's next request is answered:
// the two replies, applied in the order of their numbers, bring the page to
// the form's state, and the numbering goes on from there.
TEST_F(Session, RequestAnsweredDuringAPumpingHandler)
{
    const std::string handle = NewSession();
    ASSERT_FALSE(handle.empty());
    const auto click = [&](const char* control) {
        return Get(R"({"m":"event","i":)" + handle + R"(,"c":")" + control + R"(","e":"onclick","v":""})");
    };
    auto outer = std::async(std::launch::async, [&] { return click("PumpButton"); });
    nlohmann::json nested;
    for (int tries = 0; tries < 100; ++tries) {
        const auto answer = click("NestedButton");
        ASSERT_TRUE(answer && answer->Status == 200);
        nested = Reply(*answer);
        if (nested["o"].get<std::string>().find("too early") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto outerAnswer = outer.get();
    ASSERT_TRUE(outerAnswer && outerAnswer->Status == 200);
    const nlohmann::json last = Reply(*outerAnswer);

    const std::string during = nested["o"], after = last["o"];
    EXPECT_NE(during.find(R"(this.Button1__caption="nested";)"), std::string::npos) << during;
    EXPECT_NE(during.find(R"(this.PumpButton__caption="half way";)"), std::string::npos) << during;
    EXPECT_EQ(after, R"(this.PumpButton__caption="done";)");
    ASSERT_TRUE(nested["n"].is_number());
    EXPECT_EQ(last["n"], nested["n"].get<int>() + 1);

    const auto next = click("Button1");
    ASSERT_TRUE(next);
    EXPECT_EQ(Reply(*next)["o"], R"(this.Button1__caption="Clicked";)");
    EXPECT_EQ(Reply(*next)["n"], nested["n"].get<int>() + 2);
}

TEST_F(Session, MissingAppGetsTheNotExistPage)
{
    const auto init = Get(R"({"m":"init","url":"nothere.qb","params":"","os":1,"screenwidth":1,"screenheight":1})", "");
    ASSERT_TRUE(init);
    // The page's own text, and below it (the server traces) why.
    const std::string page = Reply(*init)["o"];
    EXPECT_EQ(page.rfind("<html><body><br/><p style=\"text-align:center\">quibo web not exist !</p><p ", 0), 0u) << page;
    EXPECT_NE(page.find("app &#34;nothere&#34;: there is no "), std::string::npos) << page;
}

// A HEAD of a message is answered as a message nobody takes: it never acts
// on a form.
TEST_F(Session, HeadOfAMessageNeverActs)
{
    const std::string handle = NewSession();
    ASSERT_FALSE(handle.empty());
    const std::string click = R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})";
    TTestClient client(FServer.Port());
    ASSERT_TRUE(client.Send("HEAD " + MessagePath(click) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 404);
    EXPECT_EQ(head->Header("X-Quibo-Session"), "");
    // The button was not clicked: the first click changes its caption.
    const auto clicked = Get(click);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(Reply(*clicked)["o"], "this.Button1__caption=\"Clicked\";");
}

// Only a message for a form the server does not have is marked gone; the
// page reloads on that mark alone, so no other failure may carry it.
TEST_F(Session, OnlyAnUnknownFormIsAnsweredGone)
{
    const std::string handle = NewSession();
    ASSERT_FALSE(handle.empty());
    const std::string bigCookie(qbMaxCookieBytes, 'x');
    struct Case {
        const char* what;
        std::string json;
        int status;
        const char* session;  // the X-Quibo-Session header
    } cases[] = {
        {"heartbeat", R"({"m":"heart","i":123456})", 404, "gone"},
        {"event", R"({"m":"event","i":123456,"c":"Button1","e":"onclick","v":""})", 404, "gone"},
        {"interaction", R"({"m":"interaction","i":123456,"s":"inputquery","t":"x","v":""})", 404, "gone"},
        {"negative handle", R"({"m":"event","i":-5,"c":"Button1"})", 404, "gone"},
        {"refused cookie", R"({"m":"event","i":)" + handle + R"(,"c":"_cookie","name":"a","v":")" + bigCookie + "\"}", 404, ""},
        {"unknown control", R"({"m":"event","i":)" + handle + R"(,"c":"NoSuchControl","e":"onclick","v":""})", 404, ""},
        {"handle not a number", R"({"m":"event","i":"x","c":"Button1"})", 404, ""},
        {"unknown message", R"({"m":"other","i":123456})", 404, ""},
        {"live heartbeat", R"({"m":"heart","i":)" + handle + "}", 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto response = Get(c.json);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, c.status);
        EXPECT_EQ(response->Header("X-Quibo-Session"), c.session);
    }
}

// A dialog's answer as the page sends it (method and text through the
// page's escaping) reaches the app as it was typed.
TEST_F(Session, DialogAnswersReachTheAppAsTyped)
{
    const std::string handle = NewSession("answers%3Decho");
    ASSERT_FALSE(handle.empty());
    struct Case {
        const char* typed;
        const char* sent;  // as the page escapes it
    } cases[] = {
        {"Bob Smith", "Bob%20Smith"},
        {"say \"hi\"", "say%20%u0022hi%u0022"},
        {"back\\slash", "back%5Cslash"},
        {"100% a+b", "100%25%20a+b"},
        {"a/../b", "a%2F..%2Fb"},
        {"{x}", "%u007Bx%u007D"},
        {"it's <b>&", "it%27s%20%3Cb%3E%26"},
        {"Zo\u00EB \u4E2D\u6587", "Zo%EB%20%u4E2D%u6587"},
        {"\U0001F600", "%uD83D%uDE00"},
        {"", ""},
    };
    const auto answer = [&](const char* sent) {
        return Get(R"({"m":"interaction","i":)" + handle + R"(,"s":"inputquery","t":"ask%20me","v":")" + sent + "\"}");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto asked = Get(R"({"m":"event","i":)" + handle + R"(,"c":"AskButton","e":"onclick","v":""})");
        ASSERT_TRUE(asked);
        ASSERT_EQ(asked->Status, 200);
        const auto answered = answer(c.sent);
        ASSERT_TRUE(answered);
        ASSERT_EQ(answered->Status, 200);
        EXPECT_EQ(Reply(*answered)["o"], "this.Button1__caption=" + nlohmann::json("ask me=" + std::string(c.typed)).dump() + ";");
        // The query is answered once; the second answer is left unanswered
        // (404, or 403 for a path the listener reads as leaving its folder).
        const auto again = answer(c.sent);
        ASSERT_TRUE(again);
        EXPECT_NE(again->Status, 200);
    }
}

// A message box's answer goes to the box's own callback, once, and only
// with a button the box offered; the form's OnStartDock does not see it.
TEST_F(Session, MessageBoxAnswerReachesItsCallback)
{
    const std::string handle = NewSession("answers%3Decho");
    ASSERT_FALSE(handle.empty());
    const auto opened = Get(R"({"m":"event","i":)" + handle + R"(,"c":"BoxButton","e":"onclick","v":""})");
    ASSERT_TRUE(opened);
    const std::string script = Reply(*opened)["o"];
    EXPECT_NE(script.find("this.message_box_buttons=[{r:6,t:\"Yes\"},{r:7,t:\"No\"},{r:2,t:\"Cancel\"}];"),
              std::string::npos);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(script, match, std::regex("this.message_box_method=\"([^\"]+)\";"))) << script;
    const std::string method = match[1];
    const auto answer = [&](const std::string& value) {
        const auto response = Get(R"({"m":"interaction","i":)" + handle + R"(,"s":"messagebox","t":")" + method +
                                  R"(","v":")" + value + "\"}");
        return response && response->Status == 200 ? Reply(*response)["o"].get<std::string>() : "(no reply)";
    };
    // Abort is no button of this box, and a box is answered once: neither
    // reaches the box or the form.
    EXPECT_EQ(answer("3"), "(no reply)");
    EXPECT_EQ(answer("7"), "this.Button1__caption=\"answer 7\";");
    EXPECT_EQ(answer("6"), "(no reply)");
}

// Without tracing: the trace would copy each deep path into the pipe.
TEST(DeepMessage, LeavesTheServerRunning)
{
    TServerProcess server;
    for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtform.so"}) server.AddPlugin(plugin);
    server.AddPlugin("apps/testapp.so", "apps/demo.so");
    ASSERT_TRUE(server.Start()) << server.Output();
    const auto get = [&](const std::string& json) {
        TTestClient client(server.Port());
        return client.Send(GetRequest(MessagePath(json))) ? client.Read() : std::nullopt;
    };

    // Copying or writing a value recurses once per level: a deep enough
    // message would take the server's stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    struct Case {
        const char* what;
        std::string json;
    } cases[] = {
        {"init parameter", R"({"m":"init","url":"demo.qb","params":)" + deep + R"(,"os":1})"},
        {"init screen size", R"({"m":"init","url":"demo.qb","params":"","screenwidth":)" + deep + "}"},
        {"event value", R"({"m":"event","i":1,"c":"Button1","e":"OnClick","v":)" + deep + "}"},
    };
    for (const auto& c : cases) {
        (void)get(c.json);
        const auto init = get(R"({"m":"init","url":"demo.qb","params":"","os":1,"screenwidth":1,"screenheight":1})");
        ASSERT_TRUE(init) << c.what;
        EXPECT_EQ(init->Status, 200) << c.what;
    }
}
