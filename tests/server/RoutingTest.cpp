/*
 * Runs one server for the whole suite over a base folder of files and a config.json redirect
 * table, then drives it with raw HTTP requests through TTestClient and checks status, headers and
 * bodies. Static files are expected only under the static prefixes, and other addresses are
 * expected as bootstrap pages, whose init url and params InitOf pulls out of the page text. The
 * server is started once in SetUpTestSuite and owned by the static Server pointer, so every test
 * shares its state and files, and TearDownTestSuite deletes it after the last test. Each request
 * opens its own connection, except where a test checks the behaviour of one connection.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace {
// One server for the whole suite, with a few files in its base folder.
class Routing : public ::testing::Test {
protected:
    // ASSERT_TRUE inside this void function only returns from it, so a failed start leaves Server
    // set but not started, and each test then fails on its own requests.
    static void SetUpTestSuite()
    {
        Server = new TServerProcess;
        Server->WriteFile("dist/vue.js", "var vue;");
        Server->WriteFile("dist/theme-chalk/index.css", "body{}");
        Server->WriteFile("dist/x.qb.js", "x");
        Server->WriteFile("dist/moved.js", "moved");
        Server->WriteFile("apps/x.so", "not an app");
        Server->WriteFile("media/index.htm", "<p>media</p>");
        Server->WriteFile("favicon.ico", "icon");
        Server->WriteFile("secret.txt", "secret");
        Server->WriteFile("upload/index.htm", "<script>stored</script>");
        Server->WriteFile("upload/a.txt", "uploaded");
        // A link inside dist/ whose target lies outside it, so a file under a static prefix can
        // still point at a guarded file; the refusal tests expect it not to be served.
        std::filesystem::create_symlink("../secret.txt", Server->Base() / "dist/link.txt");
        // The redirect table: x→y and y→z check that only one hop is taken, "" replaces the
        // default page of "/", the number 5 checks that values are read as text, and dist/moved.js
        // turns a static file into a page.
        Server->WriteFile("config.json", R"({"port":0,"redir":[["x","y"],["y","z"],["","home.qb"],["n",5],["dist/moved.js","moved.qb"]]})");
        ASSERT_TRUE(Server->Start()) << Server->Output();
    }
    // Server is a raw pointer created in SetUpTestSuite; resetting it to nullptr after the delete
    // leaves no dangling pointer for a later suite.
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }

    // Each call opens a fresh connection, so keep-alive state never carries between requests; a
    // failed send gives nullopt, otherwise whatever Read returns.
    static std::optional<TResponse> Get(const std::string& target, const std::string& headers = "")
    {
        TTestClient client(Server->Port());
        if (!client.Send(GetRequest(target, headers))) return std::nullopt;
        return client.Read();
    }

    // The url and params the bootstrap page sends with its init message.
    // Found by hand: a regex with ".*" over a page's long line overflows the
    // stack of a sanitized build.
    static std::pair<std::string, std::string> InitOf(const std::string& page)
    {
        // Markers that bound the init object: the url runs from after the first marker to the
        // params marker, and the params run from there to the closing quote, brace and apostrophe.
        const std::string init = R"({"m":"init","url":")", params = R"(","params":")", os = R"("}')";
        const std::size_t url = page.find(init);
        // Each search starts after the marker before it, and npos is passed along, so a single
        // missing marker gives the sentinel result. For example,
        // {"m":"init","url":"demo.qb","params":""}' yields {"demo.qb", ""}.
        const std::size_t between = url == std::string::npos ? url : page.find(params, url + init.size());
        const std::size_t end = between == std::string::npos ? between : page.find(os, between + params.size());
        if (end == std::string::npos) return {"<no bootstrap page>", ""};
        return {page.substr(url + init.size(), between - url - init.size()),
                page.substr(between + params.size(), end - between - params.size())};
    }

    static TServerProcess* Server;
};
TServerProcess* Routing::Server = nullptr;
}  // namespace

TEST_F(Routing, AddressesAndFiles)
{
    struct Case {
        const char* target;
        int status;
        const char* url;  // bootstrap page's url, or nullptr for a file answer
        const char* contentType;
        const char* body;
    } cases[] = {
        {"/", 200, "home.qb", "text/html", nullptr},  // a redir of the empty path wins over the default
        {"/shop", 200, "shop.qb", "text/html", nullptr},
        {"/shop.QB", 200, "shop.QB", "text/html", nullptr},
        {"/x.qbz", 200, "x.qbz", "text/html", nullptr},
        {"/sub/shop", 200, "sub/shop.qb", "text/html", nullptr},
        {"/x", 200, "y.qb", "text/html", nullptr},  // redirected once, not twice
        {"/n", 200, "5.qb", "text/html", nullptr},  // numbers read as their text
        {"/dist/x.qb.js", 200, "dist/x.qb.js", "text/html", nullptr},
        {"/dist/moved.js", 200, "moved.qb", "text/html", nullptr},  // a redirected static file is a page
        {"/%7b%22m%22%7d", 200, "%7b\\\\\\\"m\\\\\\\"%7d.qb", "text/html", nullptr},
        {"/a.b/c", 404, nullptr, nullptr, nullptr},
        {"/page.html", 404, nullptr, nullptr, nullptr},
        {"/config.json", 404, nullptr, nullptr, nullptr},
        {"/apps/x.so", 404, nullptr, nullptr, nullptr},
        {"/secret.txt", 404, nullptr, nullptr, nullptr},
        {"/secre%74.txt", 404, nullptr, nullptr, nullptr},  // the guard decodes fully
        {"/Dist/vue.js", 404, nullptr, nullptr, nullptr},
        {"/dist/vue.js", 200, nullptr, "text/javascript", "var vue;"},
        {"/dist/theme-chalk/index.css", 200, nullptr, "text/css; charset=utf-8", "body{}"},
        {"/favicon.ico", 200, nullptr, "image/x-icon", "icon"},
        {"/media", 200, "media.qb", "text/html", nullptr},  // a folder passes the guard
        {"/%7B%22m%22:%22bogus%22%7D", 404, nullptr, nullptr, nullptr},
        {"/%7B%22m%22:%22heart%22,%22i%22:1%7D", 404, nullptr, nullptr, nullptr},  // no such form
        {"/%7Bnot-json%7D", 404, nullptr, nullptr, nullptr},
    };
    // SCOPED_TRACE tags every failure with the target; only the fields that are not null in a case
    // are checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto response = Get(c.target);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, c.status);
        if (c.contentType) {
            EXPECT_EQ(response->Header("Content-Type"), c.contentType);
        }
        if (c.url) {
            EXPECT_EQ(InitOf(response->Body).first, c.url);
        }
        if (c.body) {
            EXPECT_EQ(response->Body, c.body);
        }
        // No answer, whether page, file or refusal, may carry a Server header.
        EXPECT_TRUE(response->Header("Server").empty());
    }
}

// A HEAD gets the header its GET gets: pages, files and refusals alike.
TEST_F(Routing, HeadAnswersWhatGetAnswersWithoutTheBody)
{
    for (const char* target : {"/", "/demo", "/demo.qb", "/sub/shop", "/dist/x.qb.js", "/dist/moved.js", "/dist/vue.js", "/favicon.ico",
                               "/config.json", "/page.html", "/a.b/c", "/%7B%22m%22:%22bogus%22%7D"}) {
        SCOPED_TRACE(target);
        const auto get = Get(target);
        ASSERT_TRUE(get);
        TTestClient client(Server->Port());
        ASSERT_TRUE(client.Send(std::string("HEAD ") + target + " HTTP/1.1\r\nHost: a\r\n\r\n"));
        // Every HEAD answer in this file is read with Read(true), and its body is then expected to
        // be empty.
        const auto head = client.Read(true);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->Status, get->Status);
        EXPECT_EQ(head->Header("Content-Type"), get->Header("Content-Type"));
        EXPECT_TRUE(head->Body.empty());
        // A bootstrap page's length moves with the number it carries (a tick
        // below 10000 without a node).
        if (InitOf(get->Body).first == "<no bootstrap page>") {
            EXPECT_EQ(head->Header("Content-Length"), std::to_string(get->Body.size()));
        } else {
            // Prepending "0" lets stod read a missing header as 0, so the check fails instead of
            // throwing.
            EXPECT_NEAR(std::stod("0" + head->Header("Content-Length")), static_cast<double>(get->Body.size()), 3.0);
        }
    }
}

TEST_F(Routing, TraversalNeverReachesFilesOutsideOrGuarded)
{
    for (const char* target : {"/dist/../config.json", "/dist/%2e%2e/config.json", "/dist%2F..%2Fconfig.json",
                               "/../secret.txt", "/dist/..%2fsecret.txt"}) {
        const auto response = Get(target);
        ASSERT_TRUE(response) << target;
        EXPECT_NE(response->Status, 200) << target;
        EXPECT_EQ(response->Body.find("secret"), std::string::npos) << target;
        // "redir" appears in config.json, so finding it in a body would mean the configuration
        // leaked.
        EXPECT_EQ(response->Body.find("redir"), std::string::npos) << target;
    }
}

// Every way of writing a path reaches the same file and the same verdict:
// only files under the static prefixes leave the server, for GET and HEAD.
TEST_F(Routing, OnlyStaticFilesLeaveTheServerHoweverThePathIsWritten)
{
    // Covers double slashes, dot segments, the upload folder's files and the symlink out of dist/;
    // every spelling must be refused.
    const char* refused[] = {
        "//config.json",   "///apps/x.so",      "//secret.txt",      "/./secret.txt",  "//upload/a.txt",
        "/upload/a.txt",   "/upload/.",         "/upload/./",        "/upload/.?x",    "/upload/.//",
        "/dist/link.txt",  "/dist//link.txt",   "/dist/../upload/a.txt",
    };
    for (const char* target : refused) {
        for (const char* method : {"GET", "HEAD"}) {
            SCOPED_TRACE(std::string(method) + " " + target);
            TTestClient client(Server->Port());
            ASSERT_TRUE(client.Send(std::string(method) + " " + target + " HTTP/1.1\r\nHost: a\r\n\r\n"));
            const auto response = client.Read(std::string_view(method) == "HEAD");
            ASSERT_TRUE(response);
            // Either refusal code is accepted, since only whether the file leaves the server is
            // checked here.
            EXPECT_TRUE(response->Status == 404 || response->Status == 403) << response->Status;
            EXPECT_EQ(response->Body.find("secret"), std::string::npos);
            EXPECT_EQ(response->Body.find("stored"), std::string::npos);
            EXPECT_EQ(response->Body.find("uploaded"), std::string::npos);
            EXPECT_EQ(response->Body.find("redir"), std::string::npos);
        }
    }
    struct Case {
        const char* Target;
        const char* Body;
    } served[] = {{"//dist/vue.js", "var vue;"}, {"/dist/./vue.js", "var vue;"}, {"/dist//vue.js", "var vue;"}};
    for (const auto& c : served) {
        SCOPED_TRACE(c.Target);
        const auto response = Get(c.Target);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 200);
        EXPECT_EQ(response->Body, c.Body);
    }
    TTestClient client(Server->Port());
    ASSERT_TRUE(client.Send("HEAD /dist/vue.js HTTP/1.1\r\nHost: a\r\n\r\n"));
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    // "var vue;" has 8 bytes.
    EXPECT_EQ(head->Header("Content-Length"), "8");
    // The upload app's address still reaches its bootstrap page.
    EXPECT_EQ(InitOf(Get("/upload")->Body).first, "upload.qb");
}

TEST_F(Routing, QueryIsEscapedIntoParams)
{
    // The query is percent-escaped into params: '=' becomes %3D and '&' becomes %26; an empty
    // query gives empty params.
    EXPECT_EQ(InitOf(Get("/shop?a=1&b=2")->Body).second, "a%3D1%26b%3D2");
    EXPECT_EQ(InitOf(Get("/shop?")->Body).second, "");
}

TEST_F(Routing, PathCannotInjectIntoTheBootstrapScript)
{
    // The target holds an apostrophe, an escaped quote, brace and closing script tag, and a raw
    // script element; as a page address it still gets a bootstrap page.
    const auto response = Get("/a'b%22%7D%3C/script%3E<script>alert(1)</script>");
    ASSERT_TRUE(response);
    ASSERT_EQ(response->Status, 200);
    const std::string& page = response->Body;
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    // The page holds exactly its own two script elements: the page runtime
    // and the call of it.
    std::size_t scripts = 0;
    for (auto pos = page.find("<script"); pos != std::string::npos; pos = page.find("<script", pos + 1)) ++scripts;
    EXPECT_EQ(scripts, 2u);
    EXPECT_NE(InitOf(page).first.find("a\\u0027b"), std::string::npos);
}

TEST_F(Routing, BootstrapPageIsTheTemplate)
{
    const auto response = Get("/demo");
    ASSERT_TRUE(response);
    const std::string& page = response->Body;
    // The page keeps the template's nine carriage returns, so any other count means the template
    // was not sent verbatim.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\r'), 9);
    // dist/ holds files, so the prefix of the page runtime names their version.
    std::smatch script;
    ASSERT_TRUE(std::regex_search(
        page, script, std::regex(R"re(<script src="(dist/v-[0-9a-f]{8})/quibo\.js" type="text/javascript"></script>)re")));
    const std::string prefix = script[1];
    std::smatch match;
    // The tick is the number qbinit gets. For example, a tick of 42 and a prefix "dist/v-0123abcd"
    // of 15 characters give 233 − 6 + 7 + 2 − 11 + 15 = 240 characters.
    ASSERT_TRUE(std::regex_search(page, match, std::regex(R"(qbinit\('[^']*',([0-9]+)\);)")));
    EXPECT_LT(std::stoi(match[1]), 10000);
    // 233 template characters with the language in, "demo.qb" for "%s",
    // nothing for "%s", the tick for "%d", the prefix for the 11 characters
    // of the runtime mark.
    EXPECT_EQ(page.size(), 233u - 6 + 7 + match[1].length() - 11 + prefix.size());
}

TEST_F(Routing, OtherMethods)
{
    // Content-Length: 0 gives each request a defined empty body; each of these methods must get
    // 405 with the Allow list.
    for (const char* method : {"PUT", "DELETE", "PATCH", "OPTIONS", "TRACE"}) {
        TTestClient client(Server->Port());
        ASSERT_TRUE(client.Send(std::string(method) + " /dist/vue.js HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
        const auto response = client.Read();
        ASSERT_TRUE(response) << method;
        EXPECT_EQ(response->StatusLine, "HTTP/1.1 405 Method Not Allowed") << method;
        EXPECT_EQ(response->Header("Allow"), "GET, HEAD, POST") << method;
    }
    // After the refused methods, HEAD on the same file must still be served, with the length of
    // "var vue;" and no body.
    TTestClient client(Server->Port());
    ASSERT_TRUE(client.Send("HEAD /dist/vue.js HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    EXPECT_EQ(head->Header("Content-Length"), "8");
    EXPECT_TRUE(head->Body.empty());
}

TEST_F(Routing, KeepAliveEndsAfterAHundredRequests)
{
    TTestClient client(Server->Port());
    // Pages and files alternate on one connection; answers 1 to 99 keep it alive, the 100th does
    // not, and the client then sees the peer close.
    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(client.Send(GetRequest(i % 2 ? "/dist/vue.js" : "/shop")));
        const auto response = client.Read();
        ASSERT_TRUE(response) << i;
        ASSERT_EQ(response->KeepAlive, i < 100) << i;
    }
    EXPECT_TRUE(client.ClosedByPeer());
}

TEST_F(Routing, MonitorGetsEveryBootstrapPage)
{
    // The test listens on a Unix socket under the server's base folder and plays the monitor that
    // the server writes to when it sends a bootstrap page.
    const auto socketPath = Server->Base() / "TMsgMonitor";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    std::string received;
    std::thread monitor([&] {
        const timeval timeout{5, 0};
        // Both sockets get a 5 second receive timeout, which bounds the waits in accept and recv,
        // so join cannot block forever.
        setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        // The loop reads until the 12-byte header and the count in bytes 8 and 9 (low byte first)
        // have arrived. For example, bytes 0x2B and 0x01 give 43 + 256 = 299, so reading stops at
        // 311 bytes.
        for (ssize_t n; received.size() < 12 || received.size() < 12 + static_cast<unsigned char>(received[8]) +
                                                                   256u * static_cast<unsigned char>(received[9]);) {
            if ((n = recv(client, buffer, sizeof buffer, 0)) <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        (void)!send(client, "\x01", 1, MSG_NOSIGNAL);
        close(client);
    });
    const auto response = Get("/monitored");
    // received is shared by reference with the thread, so it is read only after join.
    monitor.join();
    close(listener);
    unlink(socketPath.c_str());
    ASSERT_TRUE(response);
    ASSERT_GT(received.size(), 12u);
    // The same little-endian count the loop used; it must equal two bytes per body character plus
    // one, after eight zero bytes.
    const std::uint32_t count = static_cast<unsigned char>(received[8]) + 256u * static_cast<unsigned char>(received[9]);
    EXPECT_EQ(count, 2 * response->Body.size() + 1);
    EXPECT_EQ(received.substr(0, 8), std::string(8, '\0'));
    // ASCII text: every other byte of the UTF-16 is the page.
    std::string text;
    // The low byte of each UTF-16 unit from offset 12 onward; i + 1 < size stops before a trailing
    // odd byte.
    for (std::size_t i = 12; i + 1 < received.size(); i += 2) text += received[i];
    EXPECT_EQ(text, response->Body);
}
