// The console's logic over config.json, without a listener: the port it
// takes from the file and what it writes back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "MainForm.h"
#include "ManualExecutor.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// What one console run leaves behind: the port it settled on (-1 until read), each message it
// would have shown, whether FormClose agreed to close, and config.json as read back after the
// console was destroyed.
struct TRun {
    int Port = -1;
    std::vector<std::string> Messages;
    bool Closed = false;
    nlohmann::ordered_json Written;
};

// Creates the console over config.json holding `config`, shows it with the
// command line `positional` and closes it.
TRun RunConsole(const std::string& config, const std::vector<std::string>& positional)
{
    // Saved here and restored at the end, so the next run starts in the same working folder
    // whatever the console did to the current path.
    const fs::path workingFolder = fs::current_path();
    TTempFolder folder;
    std::ofstream(folder.Path() / "config.json") << config;
    TRun run;
    {
        // The inner block destroys the console and its core before config.json is read, so the
        // file checked is what stays after FormDestroy.
        TManualExecutor core;
        TMainForm console(core, folder.Path());
        console.ShowMessage = [&](const std::string& text) { run.Messages.push_back(text); };
        console.FormCreate();
        console.FormShow(positional);
        run.Port = console.PortSetting();
        run.Closed = console.FormClose();
        console.FormDestroy();
    }
    std::ifstream in(folder.Path() / "config.json");
    // With exceptions off, a file that is not JSON parses to a discarded value rather than
    // throwing, so a bad write shows up as a failed comparison.
    run.Written = nlohmann::ordered_json::parse(in, nullptr, false);
    fs::current_path(workingFolder);
    return run;
}

}  // namespace

// Each refused value is too large, exponent-form, a string, negative, 65536 (one past 65535),
// fractional or null; each is expected to give port 80, exactly one message quoting the raw text,
// and the file written back with that value and "keep" untouched and "resource": 0 added.
TEST(ConsoleConfig, RefusedPortIsNamedRunsOnTheDefaultAndGoesBackAsItWas)
{
    for (const char* port : {"99999999999", "1e+300", "\"8080\"", "-1", "65536", "80.5", "null"}) {
        const std::string config = std::string(R"({"port":)") + port + R"(,"keep":1})";
        const TRun run = RunConsole(config, {});
        EXPECT_EQ(run.Port, 80) << port;
        ASSERT_EQ(run.Messages.size(), 1u) << port;
        EXPECT_NE(run.Messages[0].find(std::string("config.json: port ") + port + " is not a port"), std::string::npos)
            << run.Messages[0];
        EXPECT_TRUE(run.Closed);
        auto expected = nlohmann::ordered_json::parse(config);
        expected["resource"] = 0;
        EXPECT_EQ(run.Written, expected) << port;
    }
}

// A port named on the command line beats the file's, even a refused one (third case); a command
// line that is not a number gives 80 rather than the file's 8081. Whatever port is chosen is
// written back.
TEST(ConsoleConfig, ValidPortAndCommandLineWinAsBefore)
{
    struct Case {
        const char* config;
        std::vector<std::string> positional;
        int port;
    } cases[] = {
        {R"({"port":8081})", {}, 8081},
        {R"({"port":"8081"})", {"9000"}, 9000},
        {R"({"port":99999999999})", {"80"}, 80},  // chosen, so it is written
        {R"({"port":8081})", {"abc"}, 80},
    };
    for (const auto& c : cases) {
        const TRun run = RunConsole(c.config, c.positional);
        EXPECT_EQ(run.Port, c.port) << c.config;
        EXPECT_EQ(run.Written["port"], c.port) << c.config;
    }
}
