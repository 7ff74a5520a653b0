#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <optional>

#include "FakeMonitor.h"
#include "Monitor.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Long enough that a helper stuck on the monitor is still stuck when the
// test ends: only the channel's own stop can free it.
const TMonitorLimits StuckForever{4, 1u << 20, std::chrono::minutes(10)};

bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}
}  // namespace

TEST(Monitor, MessageCarriesUtf16TextAndFirstTerminatorByte)
{
    const std::string message = qbMonitorMessage("A\u4E2D");
    // data word 0, byte count 2*2+1 = 5, then 'A' 0, 0x2D 0x4E, 0
    const std::string expected("\0\0\0\0\0\0\0\0\x05\0\0\0A\0\x2D\x4E\0", 17);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(qbMonitorMessage("").size(), 13u);
}

TEST(Monitor, DeliversTextsInOrder)
{
    TTempFolder folder;
    TFakeMonitor monitor(folder.Path() / "TMsgMonitor", TFakeMonitor::TMode::Answers);
    ASSERT_TRUE(monitor.Listening());
    TMonitorChannel channel(folder.Path() / "TMsgMonitor");
    for (const char* text : {"one", "two", "\u4E2D"}) channel.Send(text);
    EXPECT_EQ(monitor.Messages(3),
              (std::vector<std::string>{qbMonitorMessage("one"), qbMonitorMessage("two"), qbMonitorMessage("\u4E2D")}));
    EXPECT_EQ(channel.Dropped(), 0u);
}

// A monitor that takes the connection but never answers, and one that is
// stopped (its backlog full), each hold the helper; the sender goes on and
// what does not fit in the queue is dropped. Leaving the scope stops the
// helper although the monitor still holds it.
TEST(Monitor, ASlowOrStoppedMonitorNeverHoldsTheSender)
{
    for (const auto mode : {TFakeMonitor::TMode::NeverAnswers, TFakeMonitor::TMode::Stopped}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TTempFolder folder;
        TFakeMonitor monitor(folder.Path() / "TMsgMonitor", mode);
        ASSERT_TRUE(monitor.Listening());
        TMonitorChannel channel(folder.Path() / "TMsgMonitor", StuckForever);
        for (int i = 0; i < 100; ++i) channel.Send("page " + std::to_string(i));
        // At most one text with the helper and four in the queue.
        EXPECT_GE(channel.Dropped(), 95u);
    }
}

TEST(Monitor, QueueIsBoundedInBytes)
{
    TTempFolder folder;
    TFakeMonitor monitor(folder.Path() / "TMsgMonitor", TFakeMonitor::TMode::NeverAnswers);
    TMonitorChannel channel(folder.Path() / "TMsgMonitor", {64, 10, std::chrono::minutes(10)});
    channel.Send("held");  // taken by the helper, which then waits on the monitor
    ASSERT_TRUE(WaitUntil([&] { return monitor.Connections() == 1; }));
    const struct {
        std::string text;
        bool kept;
    } sends[] = {
        {"aaaa", true}, {"bbbb", true}, {"cccc", false},  // 12 bytes would not fit
        {"dd", true},                                      // exactly 10
        {"e", false},   {"", true},
    };
    std::uint64_t dropped = 0;
    for (const auto& send : sends) {
        channel.Send(send.text);
        dropped += send.kept ? 0 : 1;
        EXPECT_EQ(channel.Dropped(), dropped) << send.text;
    }
    TMonitorChannel tiny(folder.Path() / "absent", {64, 10, 1s});
    tiny.Send(std::string(11, 'x'));  // larger than the whole queue
    EXPECT_EQ(tiny.Dropped(), 1u);
}

// Someone else's folder, or one others may enter, could hold a socket of
// theirs that would read our pages: nothing is sent there.
TEST(Monitor, RefusesAFolderThatIsNotOursAlone)
{
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool link;
    } cases[] = {
        {"open to the group", 0750, getuid(), false},
        {"open to all", 0777, getuid(), false},
        {"a link to our own folder", 0700, getuid(), true},
        {"another user's", 0700, 65534, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != getuid() && getuid() != 0) continue;  // only root can give a folder away
        TTempFolder folder;
        const fs::path real = folder.Path() / "real";
        fs::create_directory(real);
        ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
        ASSERT_EQ(chown(real.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        fs::path used = real;
        if (c.link) fs::create_directory_symlink(real, used = folder.Path() / "link");
        TFakeMonitor monitor(real / "TMsgMonitor", TFakeMonitor::TMode::Answers);
        ASSERT_TRUE(monitor.Listening());

        std::promise<std::string> refused;
        TMonitorChannel channel(used / "TMsgMonitor", {}, [&](const std::string& reason) { refused.set_value(reason); });
        channel.Send("secret");
        auto reason = refused.get_future();
        ASSERT_EQ(reason.wait_for(10s), std::future_status::ready);
        EXPECT_NE(reason.get().find(used.string()), std::string::npos);
        EXPECT_EQ(monitor.Connections(), 0u);
    }
}

TEST(Monitor, FolderAcceptedAgainOnceMended)
{
    TTempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    TFakeMonitor monitor(folder.Path() / "TMsgMonitor", TFakeMonitor::TMode::Answers);
    std::promise<void> refused;
    TMonitorChannel channel(folder.Path() / "TMsgMonitor", {}, [&](const std::string&) { refused.set_value(); });
    channel.Send("before");
    ASSERT_EQ(refused.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0700), 0);
    channel.Send("after");
    EXPECT_EQ(monitor.Messages(1), std::vector<std::string>{qbMonitorMessage("after")});
}

namespace {
// quibo-monitor run with these environment changes (a null value unsets),
// until it listens or ends; its standard output and error are one pipe.
class TMonitorTool {
public:
    using TEnvironment = std::vector<std::pair<const char*, const char*>>;
    explicit TMonitorTool(const TEnvironment& environment, const char* option = nullptr)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            for (const auto& [name, value] : environment)
                value ? setenv(name, value, 1) : unsetenv(name);
            execl(QUIBO_MONITOR, QUIBO_MONITOR, option, nullptr);
            _exit(127);
        }
        close(fds[1]);
        FOut = fds[0];
    }
    ~TMonitorTool()
    {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0) close(FOut);
    }

    // Reads until the output holds `text` or the tool ended (10 s at most).
    const std::string& ReadUntil(const std::string& text)
    {
        pollfd fd{FOut, POLLIN, 0};
        char buffer[1024];
        while (FOutput.find(text) == std::string::npos && poll(&fd, 1, 10000) > 0) {
            const ssize_t n = read(FOut, buffer, sizeof buffer);
            if (n <= 0) break;
            FOutput.append(buffer, static_cast<std::size_t>(n));
        }
        return FOutput;
    }
    // The exit status once it ended by itself, waiting up to 10 s.
    std::optional<int> ExitStatus()
    {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
    std::string FOutput;
};
}  // namespace

TEST(MonitorTool, RefusesAFolderThatIsNotOursAlone)
{
    const struct {
        mode_t mode;
        uid_t owner;
        const char* reason;
    } cases[] = {
        {0755, getuid(), "mode must be 0700"},
        {0700, 65534, "belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.owner != getuid() && getuid() != 0) continue;
        TTempFolder folder;
        ASSERT_EQ(chmod(folder.Path().c_str(), c.mode), 0);
        ASSERT_EQ(chown(folder.Path().c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        TMonitorTool tool(TMonitorTool::TEnvironment{{"XDG_RUNTIME_DIR", folder.Path().c_str()}});
        EXPECT_EQ(tool.ExitStatus(), 1);
        EXPECT_NE(tool.ReadUntil(c.reason).find(c.reason), std::string::npos);
        EXPECT_FALSE(fs::exists(folder.Path() / "TMsgMonitor"));
    }
}

// Without a runtime folder the tool makes its own under the temporary
// folder, closed to others, and prints what the channel sends it.
TEST(MonitorTool, MakesItsFolderPrivateAndPrintsWhatArrives)
{
    TTempFolder temp;
    TMonitorTool tool(TMonitorTool::TEnvironment{{"XDG_RUNTIME_DIR", nullptr}, {"TMPDIR", temp.Path().c_str()}});
    const fs::path folder = temp.Path() / ("quibo-monitor-" + std::to_string(getuid()));
    ASSERT_NE(tool.ReadUntil("listening on").find("listening on " + (folder / "TMsgMonitor").string()),
              std::string::npos);
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());

    TMonitorChannel channel(folder / "TMsgMonitor");
    channel.Send("hello \u4E2D");
    EXPECT_NE(tool.ReadUntil("hello \u4E2D\n").find("hello \u4E2D\n"), std::string::npos);
}

// Node N's monitor listens where node N sends, and nothing else.
TEST(MonitorTool, ANodesMonitorListensOnItsNodesChannel)
{
    TTempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0700), 0);
    for (const char* wrong : {"--node=0", "--node=214748", "--node=x", "--bogus"}) {
        TMonitorTool tool(TMonitorTool::TEnvironment{{"XDG_RUNTIME_DIR", folder.Path().c_str()}}, wrong);
        EXPECT_EQ(tool.ExitStatus(), 2) << wrong;
        EXPECT_NE(tool.ReadUntil("usage").find("usage: quibo-monitor [--node=N]"), std::string::npos) << wrong;
    }
    TMonitorTool tool(TMonitorTool::TEnvironment{{"XDG_RUNTIME_DIR", folder.Path().c_str()}}, "--node=2");
    const fs::path socket = folder.Path() / "TMsgMonitor.node2";
    ASSERT_NE(tool.ReadUntil("listening on").find("listening on " + socket.string()), std::string::npos);
    TMonitorChannel channel(socket);
    channel.Send("from node 2");
    EXPECT_NE(tool.ReadUntil("from node 2\n").find("from node 2\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.Path() / "TMsgMonitor"));
}
