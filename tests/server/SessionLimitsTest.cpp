// What one page may make the server keep: cookies in its session's bag and
// the names of apps it asks for.
#include <gtest/gtest.h>

#include <regex>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "PropertyBag.h"
#include "ServerProcess.h"

namespace {
const std::string NotExistPage = "<html><body><br/><p style=\"text-align:center\">quibo web not exist !</p></body></html>";

class SessionLimits : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Server = new TServerProcess;
        for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtform.so"})
            Server->AddPlugin(plugin);
        // The full plug-in, so the label's caption (the bag, see Bag) comes back in updates.
        Server->AddPlugin("vcls/qbtbutton.so", "vcls/qbtlabel.so");
        Server->AddPlugin("apps/testapp.so", "apps/demo.so");
        ASSERT_TRUE(Server->Start()) << Server->Output();
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }

    static std::optional<TResponse> Get(const std::string& json)
    {
        TTestClient client(Server->Port());
        if (!client.Send(GetRequest(MessagePath(json)))) return std::nullopt;
        return client.Read();
    }

    // A new session of the demo app, with a query of params; its form handle.
    static std::string NewSession(const std::string& params = "")
    {
        const auto init = Get(R"({"m":"init","url":"demo.qb","params":")" + params + R"(","os":1,"screenwidth":1920,)"
                              R"("screenheight":1080,"orientation":"0"})");
        if (!init || init->Status != 200) return {};
        std::smatch match;
        const std::string page = ReplyJson(init->Body)["o"];
        return std::regex_search(page, match, std::regex("clientid:([0-9]+),")) ? match[1].str() : std::string();
    }

    static int SetCookie(const std::string& handle, const std::string& name, const std::string& value)
    {
        const auto response = Get(nlohmann::json{{"m", "event"}, {"i", std::stoll(handle)}, {"c", "_cookie"},
                                                 {"name", name}, {"v", value}}.dump());
        return response ? response->Status : 0;
    }

    // The form's bag as the app sees it: its screen hook writes Hint into a label.
    static std::string Bag(const std::string& handle)
    {
        const auto response = Get(R"({"m":"event","i":)" + handle +
                                  R"(,"c":"_screen","os":1,"width":800,"height":600,"orientation":"0"})");
        return response && response->Status == 200 ? ReplyJson(response->Body)["o"].get<std::string>() : std::string();
    }

    static TServerProcess* Server;
};
TServerProcess* SessionLimits::Server = nullptr;

struct CookieCase {
    const char* what;
    std::size_t query;        // bytes of the page's query, which the bag holds
    std::size_t filled;       // cookies set first, "c0", "c1", ..., one byte each
    std::string probeName;
    std::size_t probeBytes;   // of its value
    int status;               // of the probe: 200 stored, 404 refused
};
}  // namespace

TEST_F(SessionLimits, CookiesAreCappedAndARefusedOneLeavesTheSessionWorking)
{
    // Name and value count together: "probe" is five bytes. The rest of a
    // bag is well below 3000 bytes.
    const std::size_t nearlyFull = qbMaxBagBytes - 3000;
    const std::vector<CookieCase> cases{
        {"one cookie of the greatest size", 0, 0, "probe", qbMaxCookieBytes - 5, 200},
        {"one byte more", 0, 0, "probe", qbMaxCookieBytes - 4, 404},
        {"a new name past the count", 0, qbMaxCookies, "probe", 10, 404},
        {"a known name past the count", 0, qbMaxCookies, "c7", 10, 200},
        {"a cookie the bag has no room for", nearlyFull, 0, "probe", 4000, 404},
        {"a small one into that bag", nearlyFull, 0, "probe", 10, 200},
    };
    const std::string marker = "ENDPROBE";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string handle = NewSession(std::string(c.query, 'q'));
        ASSERT_FALSE(handle.empty());
        for (std::size_t i = 0; i < c.filled; ++i) ASSERT_EQ(SetCookie(handle, "c" + std::to_string(i), "1"), 200) << i;
        EXPECT_EQ(SetCookie(handle, c.probeName, std::string(c.probeBytes - marker.size(), 'x') + marker), c.status);

        // The session goes on, and holds the cookie only when it was stored.
        const std::string bag = Bag(handle);
        ASSERT_FALSE(bag.empty());
        EXPECT_EQ(bag.find(marker) != std::string::npos, c.status == 200);
        const auto click = Get(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})");
        ASSERT_TRUE(click);
        EXPECT_EQ(click->Status, 200);
    }
}

TEST_F(SessionLimits, AppNamesThatCanNeverBeAFileGetTheNotExistPage)
{
    for (const std::string& name : {std::string(300, 'a'), std::string(5000, 'a'), "a/" + std::string(300, 'b') + "/c"}) {
        const auto init = Get(R"({"m":"init","url":")" + name + R"(.qb","params":"","os":1,"screenwidth":1,"screenheight":1})");
        ASSERT_TRUE(init) << name.size();
        EXPECT_EQ(ReplyJson(init->Body)["o"], NotExistPage) << name.size();
    }
    EXPECT_FALSE(NewSession().empty());
}

// What a page brings into its bag at init is capped as cookies cap the bag:
// more is refused before the app runs, and the server goes on.
TEST_F(SessionLimits, InitParametersAreCappedLikeTheBag)
{
    const auto sessions = [] {
        TTestClient client(Server->Port());
        const auto health = client.Send(GetRequest("/_quibo/health")) ? client.Read() : std::nullopt;
        return health ? nlohmann::json::parse(health->Body)["sessions"].get<int>() : -1;
    };
    const auto init = [](const std::string& params, const std::string& extra) {
        return Get(R"({"m":"init","url":"demo.qb","params":")" + params + R"(","os":1,"screenwidth":1920,)"
                   R"("screenheight":1080,"orientation":"0")" + extra + "}");
    };
    const struct {
        const char* what;
        std::size_t params;     // bytes of the page's query
        std::size_t available;  // bytes of its "availwidth" text
        int status;
    } cases[] = {
        {"a query just inside", qbMaxBagBytes - 3000, 0, 200},
        {"a query of the whole bound", qbMaxBagBytes, 0, 414},
        {"a query of 600 kB", 600000, 0, 414},
        {"a measure of the whole bound", 10, qbMaxBagBytes, 414},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = sessions();
        const auto response =
            init(std::string(c.params, 'q'), c.available ? R"(,"availwidth":")" + std::string(c.available, '1') + "\"" : "");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, c.status);
        if (c.status == 414) {
            EXPECT_EQ(response->Header("Content-Type"), "text/plain");
            EXPECT_NE(response->Body.find("too large"), std::string::npos) << response->Body;
        }
        EXPECT_EQ(sessions(), before + (c.status == 200 ? 1 : 0));
    }
    EXPECT_FALSE(NewSession().empty());
}
