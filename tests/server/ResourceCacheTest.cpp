#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <vector>

#include "HttpTestClient.h"
#include "ServerProcess.h"
#include "TestAppServer.h"

namespace {
constexpr const char* kImmutable = "public, max-age=31536000, immutable";

// A server with a few resources in dist/; pages name them under a prefix
// that carries the version of dist/'s content.
class ResourceCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.WriteFile("dist/vue.js", "var vue;");
        Server.WriteFile("dist/theme-chalk/index.css", "body{}");
        Server.WriteFile("dist/theme-chalk/fonts/icons.woff", std::string("w\0f", 3));
        Server.WriteFile("config.json", R"({"port":0})");
        Server.WriteFile("secret.txt", "secret");
        ASSERT_TRUE(Server.Start()) << Server.Output();
    }

    std::optional<TResponse> Get(const std::string& target, const std::string& headers = "")
    {
        TTestClient client(Server.Port());
        if (!client.Send(GetRequest(target, headers))) return std::nullopt;
        return client.Read();
    }

    // The prefix the bootstrap page loads the page runtime from.
    std::string PagePrefix()
    {
        const auto page = Get("/demo");
        if (!page) return "<no answer>";
        static const std::regex script(R"re(<script src="([^"]*)/quibo\.js")re");
        std::smatch match;
        return std::regex_search(page->Body, match, script) ? std::string(match[1]) : "<no script>";
    }

    TServerProcess Server;
};
}  // namespace

TEST_F(ResourceCache, BootstrapAnswerPreloadsEveryResourceOfThePage)
{
    const auto response = Get("/demo");
    ASSERT_TRUE(response);
    ASSERT_EQ(response->Status, 200);
    const std::string prefix = PagePrefix();
    EXPECT_TRUE(std::regex_match(prefix, std::regex("dist/v-[0-9a-f]{8}"))) << prefix;

    std::vector<std::string> links;
    for (auto [it, end] = response->Headers.equal_range("Link"); it != end; ++it) links.emplace_back(it->value());
    const std::vector<std::string> expected{
        "<" + prefix + "/vue.js>; rel=preload; as=script",
        "<" + prefix + "/theme-chalk/index.css>; rel=preload; as=style",
        "<" + prefix + "/quibo.css>; rel=preload; as=style",
        "<" + prefix + "/index.js>; rel=preload; as=script",
        "<" + prefix + "/locale/zh-CN.js>; rel=preload; as=script",
        "<" + prefix + "/quibo.js>; rel=preload; as=script",
    };
    EXPECT_EQ(links, expected);
}

TEST_F(ResourceCache, VersionedAddressesAreKeptForGood)
{
    const std::string prefix = "/" + PagePrefix();
    const std::string other = prefix.substr(0, prefix.size() - 1) + (prefix.back() == '0' ? "1" : "0");
    struct Case {
        std::string target;
        int status;
        const char* cacheControl;  // nullptr: none
        const char* body;          // nullptr: not checked
    } cases[] = {
        {prefix + "/vue.js", 200, kImmutable, "var vue;"},
        {prefix + "/theme-chalk/index.css", 200, kImmutable, "body{}"},
        {prefix + "/theme-chalk/fonts/icons.woff", 200, kImmutable, nullptr},
        // The plain addresses are served as before, with no caching promise.
        {"/dist/vue.js", 200, nullptr, "var vue;"},
        {"/dist/theme-chalk/index.css", 200, nullptr, "body{}"},
        // Another version is no address at all, nor is a missing file; the
        // answer saying so is not kept either.
        {other + "/vue.js", 404, "no-store", nullptr},
        {"/dist/v-/vue.js", 404, "no-store", nullptr},
        {prefix + "/missing.js", 404, "no-store", nullptr},
    };
    for (const auto& c : cases) {
        const auto response = Get(c.target);
        ASSERT_TRUE(response) << c.target;
        EXPECT_EQ(response->Status, c.status) << c.target;
        EXPECT_EQ(response->Header("Cache-Control"), c.cacheControl ? c.cacheControl : "") << c.target;
        if (c.body) {
            EXPECT_EQ(response->Body, c.body) << c.target;
        }
    }
    // The version opens no way out of dist/.
    for (const char* tail : {"/../secret.txt", "/../../secret.txt", "/%2e%2e/%2e%2e/secret.txt", "/..%2f..%2fsecret.txt"}) {
        const auto response = Get(prefix + tail);
        ASSERT_TRUE(response) << tail;
        EXPECT_NE(response->Status, 200) << tail;
        EXPECT_EQ(response->Body.find("secret"), std::string::npos) << tail;
    }

    // A browser that still asks again gets the same promise with its 304,
    // and a HEAD the header of the GET.
    const auto first = Get(prefix + "/vue.js");
    ASSERT_TRUE(first);
    const auto again = Get(prefix + "/vue.js", "If-None-Match: " + first->Header("ETag") + "\r\n");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Status, 304);
    EXPECT_EQ(again->Header("Cache-Control"), kImmutable);
    TTestClient client(Server.Port());
    ASSERT_TRUE(client.Send("HEAD " + prefix + "/vue.js HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    EXPECT_EQ(head->Header("Cache-Control"), kImmutable);
    EXPECT_EQ(head->Header("Content-Length"), "8");
}

// Each step is a server of its own over a dist/ that differs from the one
// before, as after an upgrade.
TEST(ResourceCacheUpgrade, NewContentGetsANewAddress)
{
    std::map<std::string, std::string> files{
        {"dist/vue.js", "var vue;"}, {"dist/theme-chalk/index.css", "body{}"}, {"dist/theme-chalk/fonts/i.woff", "w"}};
    struct TServed {
        std::string Prefix;
        int OldStatus = 0;   // of vue.js under the prefix of the step before
        std::string Vue;     // vue.js under the new prefix
    };
    const auto serve = [&](const std::string& oldPrefix) {
        TServerProcess server;
        for (const auto& [name, content] : files) server.WriteFile(name, content);
        server.WriteFile("config.json", R"({"port":0})");
        TServed served;
        if (!server.Start()) return served;
        const auto get = [&](const std::string& target) {
            TTestClient client(server.Port());
            client.Send(GetRequest(target));
            return client.Read().value_or(TResponse{});
        };
        static const std::regex script(R"re(<script src="([^"]*)/quibo\.js")re");
        std::smatch match;
        const std::string page = get("/demo").Body;
        if (std::regex_search(page, match, script)) served.Prefix = match[1];
        served.OldStatus = get("/" + oldPrefix + "/vue.js").Status;
        served.Vue = get("/" + served.Prefix + "/vue.js").Body;
        return served;
    };

    const TServed first = serve("none");
    ASSERT_FALSE(first.Prefix.empty());
    // The same content in another folder, started again, keeps the address,
    // so browsers keep what they have.
    const TServed same = serve(first.Prefix);
    EXPECT_EQ(same.Prefix, first.Prefix);
    EXPECT_EQ(same.OldStatus, 200);

    struct Change {
        const char* what;
        const char* write;   // file written, or nullptr
        const char* content;
        const char* remove;  // file removed, or nullptr
    } changes[] = {
        {"changed content", "dist/vue.js", "var vue2;", nullptr},
        {"added file", "dist/extra.js", "x", nullptr},
        {"removed file", nullptr, nullptr, "dist/theme-chalk/fonts/i.woff"},
        {"renamed file", "dist/theme-chalk/index2.css", "body{}", "dist/theme-chalk/index.css"},
    };
    std::vector<std::string> seen{first.Prefix};
    for (const auto& change : changes) {
        if (change.write) files[change.write] = change.content;
        if (change.remove) files.erase(change.remove);
        const TServed now = serve(seen.back());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now.Prefix), 0) << change.what << ": " << now.Prefix;
        // The old address is gone at once; the new one serves the new file.
        EXPECT_EQ(now.OldStatus, 404) << change.what;
        EXPECT_EQ(now.Vue, "var vue2;") << change.what;
        seen.push_back(now.Prefix);
    }
}

TEST(ResourceCacheWithoutDist, PagesKeepThePlainPrefix)
{
    TServerProcess server;
    server.WriteFile("config.json", R"({"port":0})");
    ASSERT_TRUE(server.Start()) << server.Output();
    TTestClient client(server.Port());
    ASSERT_TRUE(client.Send(GetRequest("/demo")));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_NE(response->Body.find("<script src=\"dist/quibo.js\""), std::string::npos);
    EXPECT_EQ(response->Header("Link"), "<dist/vue.js>; rel=preload; as=script");
}

// The third location comes from config.json as the operator wrote it; its
// addresses are preloaded as they stand, unless they cannot be a header.
// The page runtime belongs to this server: it comes from its own dist/
// whatever the location.
TEST(ResourceCacheThirdLocation, PreloadsOnlyAddressesThatFitAHeader)
{
    struct Case {
        const char* third;  // as JSON text
        const char* firstLink;
    } cases[] = {
        {R"("https://cdn.example/q")", "<https://cdn.example/q/vue.js>; rel=preload; as=script"},
        {R"("https://cdn.example/a b")", ""},
        {R"("https://cdn.example/q>; rel=x")", ""},
        {R"("https://cdn.example/q\r\nX-Injected: 1")", ""},
    };
    // The runtime and the page's texts come from the server's own dist/.
    const std::regex runtimeLink(
        R"(<dist/v-[0-9a-f]{8}/(quibo|locale/zh-CN)\.(js>; rel=preload; as=script|css>; rel=preload; as=style))");
    for (const auto& c : cases) {
        TServerProcess server;
        server.WriteFile("dist/vue.js", "var vue;");
        server.WriteFile("config.json", std::string(R"({"port":0,"resource":2,"third":)") + c.third + "}");
        ASSERT_TRUE(server.Start()) << server.Output();
        TTestClient client(server.Port());
        ASSERT_TRUE(client.Send(GetRequest("/demo")));
        const auto response = client.Read();
        ASSERT_TRUE(response) << c.third;
        EXPECT_EQ(response->Status, 200) << c.third;
        std::vector<std::string> libraries;
        int runtime = 0;
        for (auto [it, end] = response->Headers.equal_range("Link"); it != end; ++it) {
            const std::string link(it->value());
            if (std::regex_match(link, runtimeLink)) ++runtime;
            else libraries.push_back(link);
        }
        EXPECT_EQ(libraries.empty() ? "" : libraries.front(), c.firstLink) << c.third;
        EXPECT_EQ(runtime, 3) << c.third;
        EXPECT_TRUE(std::regex_search(response->Body, std::regex(R"(<script src="dist/v-[0-9a-f]{8}/quibo\.js")")))
            << response->Body;
        EXPECT_EQ(response->Header("X-Injected"), "") << c.third;
    }
}

// With the UI library in parts, an app's bootstrap page preloads what its
// last page loaded: the parts beyond the base, known only once a page of the
// app was built, too. Several parts go out joined under one address.
TEST_F(TestAppServer, PagesLoadTheUiPartsTheirPluginsName)
{
    FServer->WriteFile("dist/ui/parts.json", R"({"base":{"script":"ui/base.js","style":"ui/base.css","parts":["input"]},)"
                                             R"("parts":{"button":{"script":"ui/button.js","style":""},)"
                                             R"("tree":{"script":"ui/tree.js","style":""}}})");
    // Large enough to be worth compressing.
    const std::string button = "var button;" + std::string(1000, ' '), tree = "var tree;" + std::string(1000, ' ');
    FServer->WriteFile("dist/ui/button.js", button);
    FServer->WriteFile("dist/ui/tree.js", tree);
    // Only plug-ins that name their parts: the test app's labels go unseen.
    for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
        FServer->AddPlugin(plugin);
    FServer->AddPlugin("apps/testapp.so", "apps/demo.so");
    FServer->WriteFile("config.json", R"({"port":0})");
    ASSERT_TRUE(FServer->Start({"0"})) << FServer->Output();
    const auto preloads = [this] {
        std::string links;
        if (const auto page = Get("/demo"))
            for (auto [it, end] = page->Headers.equal_range("Link"); it != end; ++it) links += std::string(it->value()) + "\n";
        return links;
    };
    const std::string before = preloads();
    EXPECT_NE(before.find("/ui/base.js>; rel=preload; as=script\n"), std::string::npos) << before;
    EXPECT_EQ(before.find("/ui/button.js>"), std::string::npos) << before;

    // The test app's button is drawn by a plug-in that names the button part.
    const auto [page, shunt] = OpenPage();
    EXPECT_NE(page.find("/ui/button.js\" type=\"text/javascript\"></script>"), std::string::npos);
    EXPECT_EQ(page.find("/index.js\""), std::string::npos);
    const std::string after = preloads();
    EXPECT_NE(after.find("/ui/base.js>; rel=preload; as=script\n"), std::string::npos) << after;
    EXPECT_NE(after.find("/ui/button.js>; rel=preload; as=script\n"), std::string::npos) << after;

    std::smatch prefix;
    ASSERT_TRUE(std::regex_search(after, prefix, std::regex("<(/?dist/v-[0-9a-f]{8})/")));
    const std::string versioned = "/" + std::string(prefix[1]).erase(0, prefix[1].str().front() == '/');
    const struct {
        std::string Target;
        int Status;
        const char* CacheControl;
    } joins[] = {
        {versioned + "/ui/join/button+tree.js", 200, kImmutable},
        {"/dist/ui/join/button+tree.js", 200, "no-store"},
        {versioned + "/ui/join/tree+button.js", 404, ""},
        {versioned + "/ui/join/button.js", 404, ""},
        {versioned + "/ui/join/button+nothing.js", 404, ""},
    };
    for (const auto& join : joins) {
        const auto answer = Get(join.Target);
        ASSERT_TRUE(answer) << join.Target;
        EXPECT_EQ(answer->Status, join.Status) << join.Target;
        if (join.Status != 200) continue;
        EXPECT_EQ(answer->Body, button + "\n" + tree + "\n");
        EXPECT_EQ(answer->Header("Content-Type").rfind("text/javascript", 0), 0u) << answer->Header("Content-Type");
        EXPECT_EQ(answer->Header("Cache-Control"), join.CacheControl) << join.Target;
        // Compressed on the way, like the core's other answers.
        EXPECT_EQ(answer->Header("Vary"), "Accept-Encoding");
    }
}
