// App and plug-in code that fails: an exception is logged with the app,
// form and control it came from; a fatal signal names them on standard
// error and ends the server by that signal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <regex>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace {
// Sends one GET whose target is the message path built from json, over a fresh connection; empty
// when the send fails, otherwise whatever Read returns.
std::optional<TResponse> Get(std::uint16_t port, const std::string& json)
{
    TTestClient client(port);
    if (!client.Send(GetRequest(MessagePath(json)))) return std::nullopt;
    return client.Read();
}

// The app name gets ".qb" added in the url, and params goes into the message as it is, so
// "fail=throw" reaches the app's parameters.
std::string InitMessage(const std::string& app, const std::string& params = "")
{
    return R"({"m":"init","url":")" + app + R"(.qb","params":")" + params +
           R"(","os":1,"screenwidth":1920,"screenheight":1080,"orientation":"0"})";
}

// A new session of app; its form handle, or empty.
std::string Init(std::uint16_t port, const std::string& app)
{
    const auto init = Get(port, InitMessage(app));
    if (!init || init->Status != 200) return {};
    std::smatch match;
    const std::string page = ReplyJson(init->Body)["o"];
    // The form handle is the digits between "clientid:" and the next comma in the page's "o" text,
    // so "clientid:12," gives "12"; no match gives an empty string.
    return std::regex_search(page, match, std::regex("clientid:([0-9]+),")) ? match[1].str() : std::string();
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Searching again from pos + 1 also counts overlapping matches, so "aaa" holds "aa" twice.
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
    return count;
}

void AddComponents(const TServerProcess& server)
{
    // The button, panel, label and form plug-ins that the forms use are added before any app.
    for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtform.so"})
        server.AddPlugin(plugin);
}

bool DiedBy(const std::optional<int>& status, int sig)
{
    // True only when there is a status, the child ended by a signal rather than by exit, and that
    // signal is sig.
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == sig;
}
}  // namespace

TEST(CrashReport, AppExceptionsAreLoggedWithAppFormAndControl)
{
    TServerProcess server;
    AddComponents(server);
    // testapp.so is added under the name apps/demo.so, which is why the session is opened as
    // "demo" and the log names app demo.
    server.AddPlugin("apps/testapp.so", "apps/demo.so");
    ASSERT_TRUE(server.Start()) << server.Output();

    // qbLoad throws: the page gets the not-exist page, the log says why.
    const auto failedInit = Get(server.Port(), InitMessage("demo", "fail=throw"));
    ASSERT_TRUE(failedInit);
    EXPECT_NE(ReplyJson(failedInit->Body)["o"].get<std::string>().find("not exist"), std::string::npos);
    const std::string handle = Init(server.Port(), "demo");
    ASSERT_FALSE(handle.empty());
    const auto failed = Get(server.Port(), R"({"m":"event","i":)" + handle + R"(,"c":"FailButton","e":"onclick","v":""})");
    ASSERT_TRUE(failed);
    // A handler that throws answers its event with 404 instead of an update.
    EXPECT_EQ(failed->Status, 404);
    // The session goes on.
    EXPECT_EQ(Get(server.Port(), R"({"m":"heart","i":)" + handle + "}")->Status, 200);
    EXPECT_NE(server.Output().find("Z ERROR OnGetDocument: app demo, form TestForm, control FailButton, onclick: "
                                   "handler failed (an exception left the app's code: catch it there, or fix what "
                                   "throws)\n"),
              std::string::npos)
        << server.Output();
    // A bad message alone is no app failure and stays off standard error.
    EXPECT_EQ(Get(server.Port(), R"({"m":"event","i":"x","c":"Button1"})")->Status, 404);
    EXPECT_EQ(server.Stop(), 0);
    const std::string& output = server.Output();
    EXPECT_NE(output.find("Z ERROR Init: app demo, qbLoad: the app failed (an exception left the app's code"),
              std::string::npos)
        << output;
    // Exactly two error lines are expected, one from the qbLoad failure and one from the handler;
    // the malformed event with "i":"x" must add none.
    EXPECT_EQ(Count(output, "Z ERROR "), 2u) << output;
}

TEST(CrashReport, AFatalSignalInAHandlerNamesItAndEndsTheServerByIt)
{
#ifdef QUIBO_SANITIZED
    GTEST_SKIP() << "the sanitizers own SIGSEGV in this build: they report the null write themselves";
#endif
    TServerProcess server;
    AddComponents(server);
    server.AddPlugin("crash/apps/crashapp.so", "apps/crashapp.so");
    ASSERT_TRUE(server.Start()) << server.Output();
    const std::string handle = Init(server.Port(), "crashapp");
    ASSERT_FALSE(handle.empty()) << server.Output();

    const auto click = Get(server.Port(), R"({"m":"event","i":)" + handle + R"(,"c":"NullButton","e":"onclick","v":""})");
    // The process dies while handling the click, so there may be no reply at all; a reply with any
    // status other than 200 also passes.
    EXPECT_FALSE(click && click->Status == 200);
    // Waits up to 10 seconds and requires death by SIGSEGV itself, not an exit code that reports
    // it.
    EXPECT_TRUE(DiedBy(server.WaitForExit(std::chrono::seconds(10)), SIGSEGV)) << server.Output();
    EXPECT_NE(server.Output().find("quibo-server: SIGSEGV in app crashapp, form CrashForm, control NullButton, onclick\n"),
              std::string::npos)
        << server.Output();
}

TEST(CrashReport, APlugInThatAbortsWhileLoadingIsNamed)
{
    // as is the name the plug-in is added under; line is the report expected on standard error.
    struct Case {
        const char* as;
        const char* line;
    } cases[] = {
        {"vcls/qbtabort.so", "quibo-server: SIGABRT in loading vcls/qbtabort.so\n"},
        {"apps/abortapp.so", "quibo-server: SIGABRT in loading apps/abortapp.so\n"},
    };
    for (const auto& c : cases) {
        TServerProcess server;
        // The same aborting plug-in is added once among the controls and once among the apps, so
        // both load paths are checked.
        server.AddPlugin("crash/vcls/qbtabort.so", c.as);
        EXPECT_FALSE(server.Start()) << c.as;
        EXPECT_TRUE(DiedBy(server.WaitForExit(std::chrono::seconds(10)), SIGABRT)) << server.Output();
        // The progress names it before the load, the crash report after.
        const std::string& output = server.Output();
        // substr(5) drops the five-character folder, "vcls/" or "apps/", so "vcls/qbtabort.so"
        // looks for the progress line "1 / 1 qbtabort.so".
        const auto progress = output.find("1 / 1 " + std::string(c.as).substr(5) + "\n");
        EXPECT_NE(progress, std::string::npos) << output;
        // The search starts at the progress line, so the report must come after it.
        EXPECT_NE(output.find(c.line, progress), std::string::npos) << output;
    }
}
