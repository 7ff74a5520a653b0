// What an app author meets first: the page's language, controls without a
// usable name, a server run on the author's own folder, a rebuilt app.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"
#include "TempFolder.h"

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

// The texts script an app page loads ("de" for locale/de.js).
std::string PageTexts(const std::string& page)
{
    std::smatch match;
    return std::regex_search(page, match, std::regex("/locale/([^\"/]*)\\.js\"")) ? match[1].str() : "(none)";
}

void AddTestApp(const TServerProcess& server)
{
    for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
        server.AddPlugin(plugin);
    server.AddPlugin("apps/testapp.so", "apps/demo.so");
}
}  // namespace

// config.json chooses the language both pages declare, and the texts the app
// page loads; a value that is no language tag, or one the pages have no
// texts for, is reported at start and the default stays.
TEST(PageLanguage, ConfigChoosesItAndABadValueKeepsTheDefault)
{
    const struct {
        const char* config;
        const char* lang;
        const char* texts;
        bool reported;
    } cases[] = {
        {R"({"port":0})", "zh-CN", "zh-CN", false},
        {R"({"port":0,"lang":"en-GB"})", "en-GB", "en", false},
        {R"({"port":0,"lang":"de"})", "de", "de", false},
        {R"({"port":0,"lang":"en\"><script>alert(1)</script>"})", "zh-CN", "zh-CN", true},
        {R"({"port":0,"lang":42})", "zh-CN", "zh-CN", true},
        {R"({"port":0,"lang":""})", "zh-CN", "zh-CN", true},
        {R"({"port":0,"lang":"ko"})", "zh-CN", "zh-CN", true},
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
        const std::string page = InitPage(server.Port());
        EXPECT_EQ(HtmlLang(page), c.lang);
        EXPECT_EQ(PageTexts(page), c.texts);
        EXPECT_EQ(server.Output().find("is not a language tag") != std::string::npos, c.reported) << server.Output();
        EXPECT_EQ(server.Stop(), 0);
    }
}

namespace {
namespace fs = std::filesystem;

void WriteText(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The server's own folder as an install lays it out, with an author's
// folder of apps/ and config.json beside it.
class BaseOption : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
            FServer.AddPlugin(plugin);
        FServer.WriteFile("dist/vue.js", "shared vue");
        fs::create_directories(FAuthor.Path() / "apps");
        fs::copy_file(fs::path(QUIBO_TEST_BASE_DIR) / "apps/testapp.so", FAuthor.Path() / "apps/demo.so");
        WriteText(FAuthor.Path() / "config.json", R"({"port":0,"lang":"en"})");
    }

    std::string BaseArgument() const { return "--base=" + FAuthor.Path().string(); }

    TServerProcess FServer;
    TTempFolder FAuthor;
};
}  // namespace

TEST_F(BaseOption, AppsAndConfigFromTheAuthorsFolderPluginsAndResourcesFromTheServers)
{
    ASSERT_TRUE(FServer.Start({BaseArgument(), "0"})) << FServer.Output();
    const std::string page = InitPage(FServer.Port());
    // The app of the author's folder, drawn by the server's plug-ins, in
    // the language of the author's config.json.
    EXPECT_NE(page.find("Click me"), std::string::npos) << page;
    EXPECT_EQ(HtmlLang(page), "en");
    const auto plain = Get(FServer.Port(), "/dist/vue.js", "");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Status, 200);
    EXPECT_EQ(plain->Body, "shared vue");
    // The page names the resources by the content of the shared dist/.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page, match, std::regex("src=\"(dist/v-[0-9a-f]+)/vue.js\""))) << page;
    const auto versioned = Get(FServer.Port(), "/" + match[1].str() + "/vue.js", "");
    ASSERT_TRUE(versioned);
    EXPECT_EQ(versioned->Body, "shared vue");
    EXPECT_EQ(FServer.Stop(), 0);
    // What the server writes goes to the author's folder only.
    EXPECT_NE(ReadText(FAuthor.Path() / "config.json").find("\"redir\""), std::string::npos);
    EXPECT_FALSE(fs::exists(FServer.Base() / "config.json"));
    EXPECT_FALSE(fs::exists(FServer.Base() / "apps"));
}

TEST_F(BaseOption, TheAuthorsOwnResourcesWin)
{
    WriteText(FAuthor.Path() / "dist/vue.js", "author's vue");
    ASSERT_TRUE(FServer.Start({BaseArgument(), "0"})) << FServer.Output();
    const auto file = Get(FServer.Port(), "/dist/vue.js", "");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Body, "author's vue");
    // That dist/ has no page runtime: the start says so.
    EXPECT_NE(FServer.Output().find("no page runtime: " + (FAuthor.Path() / "dist/quibo.js").string()), std::string::npos)
        << FServer.Output();
    EXPECT_EQ(FServer.Stop(), 0);
}

// The author's data folder stays apart from the build: the app comes from
// the build's apps/ (--apps), what the server writes lands in the data
// folder, and the install's favicon answers until the author has one.
TEST_F(BaseOption, DataApartFromTheBuildAndTheInstallsFavicon)
{
    TTempFolder build;
    fs::create_directories(build.Path() / "apps");
    fs::rename(FAuthor.Path() / "apps/demo.so", build.Path() / "apps/demo.so");
    fs::remove(FAuthor.Path() / "apps");
    FServer.WriteFile("favicon.ico", "install icon");
    ASSERT_TRUE(FServer.Start({BaseArgument(), "--apps=" + (build.Path() / "apps").string(), "0"})) << FServer.Output();
    EXPECT_NE(InitPage(FServer.Port()).find("Click me"), std::string::npos);
    auto icon = Get(FServer.Port(), "/favicon.ico", "");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Status, 200);
    EXPECT_EQ(icon->Body, "install icon");
    EXPECT_EQ(FServer.Stop(), 0);
    EXPECT_TRUE(fs::exists(FAuthor.Path() / "config.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(build.Path()), fs::directory_iterator()), 1) << "only apps/";

    WriteText(FAuthor.Path() / "favicon.ico", "author icon");
    ASSERT_TRUE(FServer.Start({BaseArgument(), "--apps=" + (build.Path() / "apps").string(), "0"})) << FServer.Output();
    icon = Get(FServer.Port(), "/favicon.ico", "");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Body, "author icon");
    EXPECT_EQ(FServer.Stop(), 0);
}

// A start that cannot work ends at once with the reason, whether or not a
// display is there, instead of running on without listening.
TEST_F(BaseOption, AFolderWithoutPluginsEndsTheStartWithTheReason)
{
    const struct {
        std::vector<std::string> arguments;
        bool removeServerPlugins;
        const char* reason;
    } cases[] = {
        {{"--base=" + (FAuthor.Path() / "missing").string(), "0"}, false, "is no folder"},
        {{BaseArgument(), "--apps=" + (FAuthor.Path() / "build/apps").string(), "0"}, false, "the apps folder "},
        {{BaseArgument(), "0"}, true, "prefetch failed: no component plug-ins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        if (c.removeServerPlugins) fs::remove_all(FServer.Base() / "vcls");
        const std::size_t before = FServer.Output().size();
        EXPECT_FALSE(FServer.Start(c.arguments));
        EXPECT_EQ(TServerProcess::ExitCode(FServer.WaitForExit()), 1);
        EXPECT_NE(FServer.Output().find(c.reason, before), std::string::npos) << FServer.Output();
    }
}

// A control the author left unnamed is named as a designer would and works
// like any other; one whose name is no identifier is told in the trace.
TEST(ControlNames, UnnamedControlsAreNamedAndBadNamesAreTraced)
{
    TServerProcess server;
    AddTestApp(server);
    server.SetDebug(true);
    ASSERT_TRUE(server.Start({"0"})) << server.Output();
    const std::string page =
        InitPage(server.Port(), R"({"m":"init","url":"demo.qb","params":"names=missing","os":1,"screenwidth":1,"screenheight":1})");
    // Button1 is the app's own; the two unnamed buttons come next.
    EXPECT_NE(page.find("Button2__caption: \"Nameless\","), std::string::npos) << page;
    EXPECT_NE(page.find("Button3__caption: \"Nameless too\","), std::string::npos) << page;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page, match, std::regex("clientid:([0-9]+),"))) << page;
    const auto click = Get(server.Port(), MessagePath(R"({"m":"event","i":)" + match[1].str() + R"(,"c":"Button2","e":"onclick"})"));
    ASSERT_TRUE(click);
    ASSERT_EQ(click->Status, 200);
    EXPECT_NE(ReplyJson(click->Body).value("o", "").find("this.Button2__caption=\"Clicked without a name\";"), std::string::npos)
        << click->Body;
    EXPECT_NE(server.Output().find(R"(component "total price" (TLabel, owner TestForm) is left out of the page: its name is no identifier)"),
              std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Stop(), 0);
}

namespace {
std::string ClientId(const std::string& page)
{
    std::smatch match;
    return std::regex_search(page, match, std::regex("clientid:([0-9]+),")) ? match[1].str() : std::string();
}

// The update lines a click on Button1 of a page brings.
std::string ClickButton1(std::uint16_t port, const std::string& handle)
{
    const auto click = Get(port, MessagePath(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick"})"));
    return click && click->Status == 200 ? ReplyJson(click->Body).value("o", "") : "(no answer)";
}
}  // namespace

constexpr const char* kMarkInit = R"({"m":"init","url":"mark.qb","params":"","os":1,"screenwidth":1,"screenheight":1})";

// A rebuilt app serves new pages in development mode, while a live page
// keeps the build it started with; otherwise the first build serves on.
TEST(DevelopmentMode, ARebuiltAppServesNewPagesAndLivePagesKeepTheirBuild)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* config;
        bool replaceInPlace;
        const char* newPageBuild;
    } cases[] = {
        {"--dev, relinked", {"--dev", "0"}, R"({"port":0})", false, "two"},
        {"config dev, rewritten in place", {"0"}, R"({"port":0,"dev":true})", true, "two"},
        {"no development mode", {"0"}, R"({"port":0})", false, "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TServerProcess server;
        server.AddPlugin("vcls/qbtbutton.so");
        server.AddPlugin("vcls/qbtform.so");
        server.AddPlugin("apps/buildone.so", "apps/mark.so");
        server.WriteFile("config.json", c.config);
        server.SetDebug(true);
        ASSERT_TRUE(server.Start(c.args)) << server.Output();
        const std::string oldPage = InitPage(server.Port(), kMarkInit);
        EXPECT_NE(oldPage.find("Button1__caption: \"build one\""), std::string::npos) << oldPage;

        if (c.replaceInPlace) {
            server.AddPlugin("apps/buildtwo.so", "apps/mark.so");
        } else {
            // As a linker writes its output: a new file in the old one's place.
            server.AddPlugin("apps/buildtwo.so", "apps/mark.so.new");
            fs::rename(server.Base() / "apps/mark.so.new", server.Base() / "apps/mark.so");
        }
        const std::string newPage = InitPage(server.Port(), kMarkInit);
        EXPECT_NE(newPage.find(std::string("Button1__caption: \"build ") + c.newPageBuild + "\""), std::string::npos)
            << newPage;
        // Development mode names the build that serves each page.
        const bool development = c.newPageBuild == std::string("two");
        EXPECT_EQ(server.Output().find("App mark build 1 (file of ") != std::string::npos, development) << server.Output();
        EXPECT_EQ(server.Messages().find("apps/mark.so was rebuilt: build 2 serves new pages\nApp mark build 2 (file of ") !=
                      std::string::npos,
                  development)
            << server.Output();

        EXPECT_NE(ClickButton1(server.Port(), ClientId(oldPage)).find("clicked in build one"), std::string::npos);
        EXPECT_NE(ClickButton1(server.Port(), ClientId(newPage)).find(std::string("clicked in build ") + c.newPageBuild),
                  std::string::npos);
        // No copy of a build is left among the apps.
        for (const auto& entry : fs::directory_iterator(server.Base() / "apps"))
            EXPECT_EQ(entry.path().filename(), "mark.so");
        EXPECT_EQ(server.Stop(), 0);
    }
}
