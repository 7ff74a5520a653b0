// Several servers from one base folder, each a node: what each writes for
// itself carries its number, so none loses what another wrote, and a lone
// server keeps the names it always had.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BusyPort.h"
#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Opens a fresh client connection for each request; nullopt when the request cannot be sent,
// otherwise whatever Read returns.
std::optional<TResponse> Send(std::uint16_t port, const std::string& request)
{
    TTestClient client(port);
    if (!client.Send(request)) return std::nullopt;
    return client.Read();
}

// Builds a raw HTTP/1.1 POST whose Content-Length is body.size(): the form body
// "FirstName=Node&LastName=1" gives "Content-Length: 25".
std::optional<TResponse> Post(std::uint16_t port, const std::string& path, const std::string& type, const std::string& body)
{
    return Send(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// One multipart part named "file", then the closing delimiter. The delimiters are "--" plus the
// boundary "----qbB0undary" that the upload's Content-Type declares, so the closing line ends in
// "--".
std::string FilePart(const std::string& fileName, const std::string& data)
{
    return "------qbB0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n------qbB0undary--\r\n";
}

// An init message for demo.qb with client and screen sizes, sent as a GET through MessagePath.
const std::string kInit =
    R"({"m":"init","url":"demo.qb","params":"","os":1,"clientwidth":800,"clientheight":600,"bodywidth":800,)"
    R"("bodyheight":0,"innerwidth":800,"innerheight":600,"screenwidth":1920,"screenheight":1080,)"
    R"("availwidth":1920,"availheight":1040,"devicepixelratio":1,"orientation":"0"})";
}  // namespace

TEST(NodeFiles, TwoNodesOfOneBaseFolderEachWriteTheirOwnFiles)
{
    // Only one gets plugins and config; two is pointed at one's folder with --base, so every file
    // checked below is read from one.Base().
    TServerProcess one, two;  // two runs from one's folder
    for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
        one.AddPlugin(plugin);
    one.AddPlugin("apps/testapp.so", "apps/demo.so");
    one.WriteFile("config.json", R"({"port":0,"accesslog":"logs/access.log","custom":"shared"})");
    fs::create_directory(one.Base() / "logs");
    one.SetDebug(true);
    two.SetDebug(true);
    ASSERT_TRUE(one.Start({"--node=1", "0"})) << one.Output();
    // The last argument is the listening port; the third test passes a taken one and sees "cannot
    // listen on port".
    ASSERT_TRUE(two.Start({"--base=" + one.Base().string(), "--node=2", "0"})) << two.Output();

    // Each node opens a session, posts a form and uploads a file of the same name with its own
    // content, so files shared between nodes would show the other node's data.
    for (auto [server, node] : {std::pair{&one, 1}, std::pair{&two, 2}}) {
        SCOPED_TRACE(node);
        const std::string n = std::to_string(node);
        EXPECT_NE(server->Output().find("Database: DB ON"), std::string::npos) << server->Output();
        const auto init = Send(server->Port(), GetRequest(MessagePath(kInit)));
        ASSERT_TRUE(init && init->Status == 200) << server->Output();
        ASSERT_EQ(Post(server->Port(), "/cgi-bin/FormHandler", "application/x-www-form-urlencoded",
                       "FirstName=Node&LastName=" + n)->Status, 200);
        ASSERT_EQ(Post(server->Port(), "/upload", "multipart/form-data; boundary=----qbB0undary",
                       FilePart("same.txt", "from node " + n))->Status, 200);
    }
    // The operator edits the shared settings while both run.
    one.WriteFile("config.json", R"({"port":0,"accesslog":"logs/access.log","custom":"edited"})");
    EXPECT_EQ(two.Stop(), 0);
    EXPECT_EQ(one.Stop(), 0);

    // The edit made while both ran is intact: neither node wrote its settings back to the shared
    // config.json.
    EXPECT_EQ(one.ReadFile("config.json"), R"({"port":0,"accesslog":"logs/access.log","custom":"edited"})");
    for (int node : {1, 2}) {
        SCOPED_TRACE(node);
        const std::string n = std::to_string(node);
        // Only what the node set itself: no shared member, no empty redir.
        EXPECT_EQ(json::parse(one.ReadFile("config.node" + n + ".json")), json::parse(R"({"resource":0})"));
        EXPECT_EQ(one.ReadFile("upload.node" + n + "/same.txt"), "from node " + n);
        const std::string posts = one.ReadFile("FormHandler.node" + n + ".txt");
        EXPECT_NE(posts.find("Node." + n + "@127.0.0.1"), std::string::npos) << posts;
        // 3 - node is the other node's number (1 gives 2, 2 gives 1): no node's form file may hold
        // the other's entry.
        EXPECT_EQ(posts.find("Node." + std::to_string(3 - node) + "@"), std::string::npos) << posts;
        const std::string log = one.ReadFile("logs/access.node" + n + ".log");
        EXPECT_NE(log.find("POST /cgi-bin/FormHandler"), std::string::npos) << log;
        // Three lines per node: its init GET, its form POST and its upload POST.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
        EXPECT_NE(one.ReadFile("_qbtemp.node" + n + ".html").find("</html>"), std::string::npos);
    }
    // With every server run under --node, none of the names a lone server uses may appear.
    for (const char* lone : {"upload", "FormHandler.txt", "logs/access.log", "_qbtemp.html"})
        EXPECT_FALSE(fs::exists(one.Base() / lone)) << lone;
}

// What the operator wrote into the file a server writes back, while it ran,
// is still there after the write-back, beside the server's own changes.
TEST(NodeFiles, AnEditMadeWhileTheServerRanSurvivesItsWriteBack)
{
    // Each case pairs start arguments with the settings file that run writes back: config.json
    // without --node, config.node3.json with --node=3.
    const struct {
        std::vector<std::string> args;
        const char* file;
    } cases[] = {
        {{"0"}, "config.json"},
        {{"--node=3", "0"}, "config.node3.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TServerProcess server;
        server.WriteFile("config.json", R"({"port":1})");
        ASSERT_TRUE(server.Start(c.args)) << server.Output();
        // Written after the start, so the server has already read its settings when this edit
        // lands.
        server.WriteFile(c.file, R"({"lang":"en","port":1})");
        EXPECT_EQ(server.Stop(), 0);
        // "lang" comes only from the edit made while running; "port" and "resource" are the
        // server's values in the written-back file.
        EXPECT_EQ(json::parse(server.ReadFile(c.file)), json::parse(R"({"lang":"en","port":0,"resource":0})"));
    }
}

// A second node on a port another one holds ends at once with the reason,
// and writes nothing into the shared folder.
TEST(NodeFiles, ASecondNodeOnATakenPortEndsWithTheReason)
{
    TServerProcess first, second;
    first.WriteFile("config.json", R"({"port":0,"accesslog":"access.log"})");
    ASSERT_TRUE(first.Start({"--node=1", "0"})) << first.Output();
    const std::string port = std::to_string(first.Port());
    // Same base and the first node's real port, so the start must fail on listening.
    EXPECT_FALSE(second.Start({"--base=" + first.Base().string(), "--node=2", port}));
    EXPECT_EQ(TServerProcess::ExitCode(second.WaitForExit()), 1) << second.Output();
    EXPECT_NE(second.Output().find("quibo-server: cannot listen on port " + port + ": Address already in use"),
              std::string::npos)
        << second.Output();
    // The failed node left no per-node settings file, and the shared one is byte-for-byte
    // unchanged.
    EXPECT_FALSE(fs::exists(first.Base() / "config.node2.json"));
    EXPECT_EQ(first.ReadFile("config.json"), R"({"port":0,"accesslog":"access.log"})");
    const auto still = Send(first.Port(), GetRequest("/_quibo/health"));
    ASSERT_TRUE(still);
    // The health answer names the node that serves, showing the first process still answers on its
    // port.
    EXPECT_EQ(json::parse(still->Body)["node"], 1);
    EXPECT_EQ(first.Stop(), 0);
}
