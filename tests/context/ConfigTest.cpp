/*
 * Tests the JSON settings file, the per-node file names and the reading of the start command line.
 * TConfig loads the shared file with Load and may lay a node's own file over it with Overlay.
 * Text, Integer and Port read values from it, and Object gives direct edits. SaveChanges writes
 * back only what was changed, merged into the target file as it is on disk at that moment.
 * qbNodeFile, qbStartArguments and qbParseCommandLine are checked as pure functions against tables
 * of cases.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "CommandLine.h"
#include "Config.h"
#include "Monitor.h"
#include "NodeFiles.h"
#include "TempFolder.h"

namespace {
// Reads the whole file as raw bytes, so the tests can compare the written text exactly, newlines
// included.
std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST(Config, KeepsUnknownMembersAndTheirOrderAndWritesOwnerOnly)
{
    TTempFolder folder;
    const auto file = folder.Path() / "config.json";
    // The bytes in front of the object do not stop the load, and they are not written back, as the
    // expected text shows.
    std::ofstream(file) << "\xEF\xBB\xBF{\"zeta\":{\"x\":[1,2]},\"port\":8081,\"third\":\"https://cdn.test\",\"alpha\":\"é\"}";
    TConfig config;
    ASSERT_TRUE(config.Load(file));
    EXPECT_EQ(config.Integer("port"), 8081);
    // A missing key reads as 0 or as an empty string.
    EXPECT_EQ(config.Integer("resource"), 0);
    EXPECT_EQ(config.Text("third"), "https://cdn.test");
    EXPECT_EQ(config.Text("connectionstring"), "");
    // Redir yields an array even though the file has no "redir" member. That empty array is then
    // saved as the last member.
    EXPECT_TRUE(config.Redir().is_array());

    config.Object()["port"] = 9000;
    config.SaveChanges(file);
    const std::string text = ReadAll(file);
    // Member order from the file is kept rather than sorted. The file is written with two-space
    // indentation and a final newline, and non-ASCII text is written as is.
    EXPECT_EQ(text, "{\n  \"zeta\": {\n    \"x\": [\n      1,\n      2\n    ]\n  },\n  \"port\": 9000,\n"
                    "  \"third\": \"https://cdn.test\",\n  \"alpha\": \"é\",\n  \"redir\": []\n}\n");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Only the owner may read and write the saved file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Config, BrokenFileIsReportedAndLeftAlone)
{
    TTempFolder folder;
    const auto file = folder.Path() / "config.json";
    // The cases are a truncated object, an array, an empty file and a bare string. Each one fails
    // to load, is marked broken, gives an error text and leaves an empty object.
    for (const char* text : {"{\"port\": 80,", "[1,2]", "", "\"text\""}) {
        std::ofstream(file) << text;
        TConfig config;
        EXPECT_FALSE(config.Load(file)) << text;
        EXPECT_TRUE(config.Broken());
        EXPECT_FALSE(config.LoadError().empty());
        EXPECT_TRUE(config.Object().empty());
    }
}

// A node reads the shared file and its own over it, and writes back only what
// it changed, into its own file as that is on the disk then.
TEST(Config, ANodeWritesOnlyItsChangesOverItsOwnFileAsItIsNow)
{
    TTempFolder folder;
    const auto shared = folder.Path() / "config.json", own = folder.Path() / "config.node2.json";
    const std::string sharedText = R"({"port":80,"lang":"en","listen":"127.0.0.1","custom":[1]})";
    std::ofstream(shared) << sharedText;
    std::ofstream(own) << R"({"listen":"::1","port":8082})";
    TConfig config;
    ASSERT_TRUE(config.Load(shared));
    ASSERT_TRUE(config.Overlay(own));
    EXPECT_EQ(config.Text("listen"), "::1");
    // The port and listen values come from the node's file, while lang still comes from the shared
    // file.
    EXPECT_EQ(config.Port(), 8082);
    EXPECT_EQ(config.Text("lang"), "en");

    config.Object()["resource"] = 1;
    config.Object()["port"] = 8082;  // set as it was: no change
    EXPECT_TRUE(config.Redir().is_array());
    // Meanwhile the operator gives the node a setting and changes its address.
    std::ofstream(own) << R"({"listen":"::2","port":8082,"workers":4})";
    // SaveChanges re-reads the node file at write time, so the operator's ::2 and workers survive.
    // Only resource is added: port kept its loaded value, and "redir", added above by Redir, is
    // excluded by the second argument.
    config.SaveChanges(own, {"redir"});
    EXPECT_EQ(ReadAll(own), "{\n  \"listen\": \"::2\",\n  \"port\": 8082,\n  \"workers\": 4,\n  \"resource\": 1\n}\n");
    EXPECT_EQ(ReadAll(shared), sharedText);

    // A node that has no file of its own yet gets one with its changes alone.
    std::filesystem::remove(own);
    // Once the node file is gone, it is created holding only the changed member.
    config.SaveChanges(own, {"redir"});
    EXPECT_EQ(nlohmann::json::parse(ReadAll(own)), nlohmann::json::parse(R"({"resource":1})"));
}

TEST(Config, AFileThatIsNoObjectIsNeitherTakenNorWritten)
{
    TTempFolder folder;
    const auto shared = folder.Path() / "config.json", own = folder.Path() / "config.node2.json";
    std::ofstream(shared) << R"({"port":80})";
    std::ofstream(own) << "[1,";
    TConfig config;
    ASSERT_TRUE(config.Load(shared));
    // A failed overlay leaves the shared values in place, and its error names the file. An absent
    // node file is no error.
    EXPECT_FALSE(config.Overlay(own));
    EXPECT_NE(config.LoadError().find("config.node2.json is not a JSON object"), std::string::npos) << config.LoadError();
    EXPECT_EQ(config.Port(), 80);
    EXPECT_TRUE(config.Overlay(folder.Path() / "config.node3.json"));  // none: nothing to add

    // Broken since it was read: left as it is, and the write-back says why.
    config.Object()["resource"] = 2;
    std::ofstream(shared) << "{\"port\":";
    // SaveChanges throws rather than overwrite a target that no longer parses, and the file keeps
    // its broken bytes.
    EXPECT_THROW(config.SaveChanges(shared), std::runtime_error);
    EXPECT_EQ(ReadAll(shared), "{\"port\":");
}

TEST(NodeFiles, ANodeNamesItsOwnFilesAndALoneServerKeepsTheNames)
{
    const struct {
        const char* file;
        std::optional<std::uint32_t> node;
        const char* named;
    } cases[] = {
        {"config.json", std::nullopt, "config.json"},
        {"config.json", 2, "config.node2.json"},
        {"upload", 214747, "upload.node214747"},
        {"logs/access.log", 3, "logs/access.node3.log"},
        {"/var/log/quibo/access.log", 1, "/var/log/quibo/access.node1.log"},
        {"access.log.txt", 4, "access.log.node4.txt"},
        {"TMsgMonitor", 7, "TMsgMonitor.node7"},
    };
    // ".nodeN" goes before the last extension of the file name only, or at the end when there is
    // none. Folders in the path stay as they are. Without a node, the name is unchanged.
    for (const auto& c : cases) EXPECT_EQ(qbNodeFile(c.file, c.node), c.named) << c.file;
    EXPECT_EQ(qbMonitorSocketPath(5).filename(), "TMsgMonitor.node5");
    EXPECT_EQ(qbMonitorSocketPath().filename(), "TMsgMonitor");
}

TEST(Config, PortIsAnIntegerFrom0To65535)
{
    struct Case {
        const char* json;
        std::optional<int> port;
    } cases[] = {
        {R"({})", 0},
        {R"({"port":0})", 0},
        {R"({"port":8080})", 8080},
        {R"({"port":65535})", 65535},
        {R"({"port":65536})", std::nullopt},
        {R"({"port":-1})", std::nullopt},
        {R"({"port":99999999999})", std::nullopt},
        {R"({"port":-99999999999})", std::nullopt},
        {R"({"port":1e300})", std::nullopt},
        {R"({"port":80.0})", std::nullopt},
        {R"({"port":"8080"})", std::nullopt},
        {R"({"port":null})", std::nullopt},
        {R"({"port":[80]})", std::nullopt},
    };
    TTempFolder folder;
    for (const auto& c : cases) {
        std::ofstream(folder.Path() / "config.json") << c.json;
        TConfig config;
        ASSERT_TRUE(config.Load(folder.Path() / "config.json")) << c.json;
        // Port is 0 when the key is absent. A non-integer (even 80.0), a value outside 0–65535, a
        // string, null or an array gives no port, yet Load still succeeds.
        EXPECT_EQ(config.Port(), c.port) << c.json;
    }
}

TEST(CommandLine, PositionalCountDecidesWhatIsSet)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<int> port, left, top, width, height;
    } cases[] = {
        {{}, {}, {}, {}, {}, {}},
        {{"8081"}, 8081, {}, {}, {}, {}},
        {{"8081", "x"}, 8081, {}, {}, {}, {}},
        {{"abc"}, 80, {}, {}, {}, {}},
        {{"80a"}, 80, {}, {}, {}, {}},
        {{"9000", "10", "20"}, 9000, 10, 20, {}, {}},
        {{"9000", "10", "20", "30"}, {}, {}, {}, {}, {}},
        {{"9000", "10", "top", "300", "200"}, 9000, 10, {}, 300, 200},
        {{"1", "2", "3", "4", "5", "6"}, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // One or two arguments set only the port, three add left and top, and five add width and
        // height. Four or six set nothing at all. An unreadable port, such as "abc" or "80a",
        // gives 80. An unreadable value leaves only that field unset.
        const auto got = qbStartArguments(c.args);
        EXPECT_EQ(got.Port, c.port) << c.args.size();
        EXPECT_EQ(got.Left, c.left);
        EXPECT_EQ(got.Top, c.top);
        EXPECT_EQ(got.Width, c.width);
        EXPECT_EQ(got.Height, c.height);
    }
}

TEST(CommandLine, OptionsDoNotCountAsPositional)
{
    const char* argv[] = {"quibo-server", "--headless", "8081", "--bogus", "--node=x7", "--node"};
    // "--node" with no value counts as unknown, and "--node=x7" is stored without any check.
    const auto line = qbParseCommandLine(6, argv);
    EXPECT_TRUE(line.Headless);
    EXPECT_EQ(line.Positional, std::vector<std::string>{"8081"});
    EXPECT_EQ(line.Unknown, (std::vector<std::string>{"--bogus", "--node"}));
    EXPECT_EQ(line.Node, "x7");  // as written; the start judges it
}
