// What an app author meets first: the page's language, controls without a
// usable name, a server run on the author's own folder, a rebuilt app.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace {
constexpr const char* kInit = R"({"m":"init","url":"demo.qb","params":"","os":1,"screenwidth":1,"screenheight":1})";

std::optional<TResponse> Get(std::uint16_t port, const std::string& path, const std::string& headers = "shuntflag: 7\r\n")
{
    TTestClient client(port);
    if (!client.Send(GetRequest(path, headers))) return std::nullopt;
    return client.Read();
}

// The whole page of a new session, or "" when none came.
std::string InitPage(std::uint16_t port, const std::string& json = kInit)
{
    const auto init = Get(port, MessagePath(json));
    if (!init || init->Status != 200) return {};
    const auto reply = ReplyJson(init->Body);
    return reply.value("m", "") == "html" ? reply.value("o", "") : std::string();
}

std::string HtmlLang(const std::string& page)
{
    std::smatch match;
    return std::regex_search(page, match, std::regex("<html lang=\"([^\"]*)\">")) ? match[1].str() : "(none)";
}

void AddTestApp(const TServerProcess& server)
{
    for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
        server.AddPlugin(plugin);
    server.AddPlugin("apps/testapp.so", "apps/demo.so");
}
}  // namespace

// config.json chooses the language both pages declare; a value that is no
// language tag is reported at start and the default stays.
TEST(PageLanguage, ConfigChoosesItAndABadValueKeepsTheDefault)
{
    const struct {
        const char* config;
        const char* lang;
        bool reported;
    } cases[] = {
        {R"({"port":0})", "zh-CN", false},
        {R"({"port":0,"lang":"en-GB"})", "en-GB", false},
        {R"({"port":0,"lang":"de"})", "de", false},
        {R"({"port":0,"lang":"en\"><script>alert(1)</script>"})", "zh-CN", true},
        {R"({"port":0,"lang":42})", "zh-CN", true},
        {R"({"port":0,"lang":""})", "zh-CN", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        TServerProcess server;
        AddTestApp(server);
        server.WriteFile("config.json", c.config);
        ASSERT_TRUE(server.Start({"0"})) << server.Output();
        const auto bootstrap = Get(server.Port(), "/demo.qb", "");
        ASSERT_TRUE(bootstrap);
        EXPECT_EQ(HtmlLang(bootstrap->Body), c.lang);
        EXPECT_EQ(HtmlLang(InitPage(server.Port())), c.lang);
        EXPECT_EQ(server.Output().find("is not a language tag") != std::string::npos, c.reported) << server.Output();
        EXPECT_EQ(server.Stop(), 0);
    }
}
