// The console window in-process on Qt's offscreen platform, over the test
// plug-ins: the widgets are clicked, the listener is asked over loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QThread>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include <quibo/Forms.h>

#include "BusyPort.h"
#include "ClientMessages.h"
#include "Console.h"
#include "ConsoleWindow.h"
#include "HttpTestClient.h"
#include "MainForm.h"
#include "QtExecutor.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Written into config.json in SetUp. It later comes back in the Link header and in the saved
// config.
constexpr const char* ThirdPrefix = "https://res.example.test/quibo";
// Upper bound for each qWaitFor and each loopback GET.
constexpr int WaitMs = 15000;

// argc and argv are static because QApplication keeps references to them for its lifetime. The
// platform variable is set before the first instance, and only one instance is ever created per
// process.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "console_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
}


// Calls back when a widget is shown.
class TShowWatch : public QObject {
public:
    explicit TShowWatch(std::function<void()> onShow) : FOnShow(std::move(onShow)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning the base filter's result lets the Show event through, so the widget is still
        // shown after the callback runs.
        if (event->type() == QEvent::Show) FOnShow();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOnShow;
};

}  // namespace

class ConsoleWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // SetUp runs before each test, on a fresh temporary folder. Port 0 in config.json lets the
    // listener take any free port, which Port() reads back.
    void SetUp() override
    {
        // The monitor channel stays inside the test's folder.
        setenv("XDG_RUNTIME_DIR", Base().c_str(), 1);
        for (const char* folder : {"vcls", "apps"})
            fs::copy(fs::path(QUIBO_TEST_BASE_DIR) / folder, Base() / folder, fs::copy_options::recursive);
        std::ofstream(Base() / "config.json") << R"({"port": 0, "third": ")" << ThirdPrefix << R"("})";
        // The executor is installed before any form is created, and cleared only as the last step
        // of TearDown.
        Application->SetExecutor(&FCore);
    }

    void TearDown() override
    {
        // The window is shut down and destroyed before FLogic, because it holds a reference to it.
        if (FWindow) FWindow->Shutdown();
        FWindow.reset();
        FLogic.reset();
        delete FRegistryHint;
        Application->SetExecutor(nullptr);
    }

    const fs::path& Base() const { return FBase.Path(); }

    // Creates the console as the program does and shows it; true once it
    // listens (or, without waiting, at once).
    bool Launch(std::vector<std::string> positional = {"0", "40", "50", "900", "600"}, QObject* progressWatch = nullptr,
                bool waitForListener = true)
    {
        // The order matters. Hooks and the progress filter are set before FormCreate so messages
        // and the progress panel's first show during startup are caught. The registry hint form is
        // created after FormCreate, and the title and hours are read at show, before any status
        // tick.
        FLogic = std::make_unique<TMainForm>(FCore, Base());
        FWindow = std::make_unique<TConsoleWindow>(*FLogic, std::move(positional));
        FLogic->ShowMessage = [this](const std::string& text) { FMessages.push_back(text); };
        FLogic->OpenUrl = [this](const std::string& address) { FOpened.push_back(address); };
        FWindow->ConfirmExit = [this] {
            ++FQuestions;
            return FAnswer;
        };
        if (progressWatch) Find<QWidget>("Panel_Progress")->installEventFilter(progressWatch);
        FLogic->FormCreate();
        FRegistryHint = new TForm_Reg(Application);
        FWindow->show();
        FTitleAtShow = FWindow->windowTitle();
        FHoursAtShow = Find<QLabel>("Label_Hours")->text();
        // With waitForListener false the result is always true. Otherwise it is whether a port
        // appeared within WaitMs.
        return !waitForListener || QTest::qWaitFor([this] { return Port() != 0; }, WaitMs);
    }

    template <class T> T* Find(const char* name) const
    {
        T* widget = FWindow->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool Enabled(const char* name) const { return Find<QWidget>(name)->isEnabled(); }
    QString Text(const char* name) const { return Find<QAbstractButton>(name)->text(); }
    void Click(const char* name) const { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }

    // 0 whenever there is no listener, which is how Launch and the tests tell a stopped server.
    std::uint16_t Port() const { return FLogic->Listener() ? FLogic->Listener()->LocalPort() : 0; }

    // A GET over loopback while the core (this thread) goes on running.
    std::optional<TResponse> Get(const std::string& target) const
    {
        // The request runs on another thread while qWaitFor keeps pumping this thread's events, so
        // the core running here can serve it. The result is nullopt if the send fails or no answer
        // arrives within WaitMs.
        auto answer = std::async(std::launch::async, [port = Port(), target]() -> std::optional<TResponse> {
            TTestClient client(port);
            if (!client.Send(GetRequest(target))) return std::nullopt;
            return client.Read();
        });
        if (!QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                             WaitMs))
            return std::nullopt;
        return answer.get();
    }

    // The pane once the lines of the last burst are in.
    QString Log() const
    {
        // Queued appends reach the pane only once events are processed.
        QCoreApplication::processEvents();
        return Find<QPlainTextEdit>("Memo_msg")->toPlainText();
    }
    QStringList LogLines() const { return Log().split('\n'); }

    TTempFolder FBase;
    TQtExecutor FCore;
    std::unique_ptr<TMainForm> FLogic;
    std::unique_ptr<TConsoleWindow> FWindow;
    // Owned by Application but deleted here explicitly, then set to null wherever a test deletes
    // it early.
    TForm* FRegistryHint = nullptr;
    std::vector<std::string> FMessages, FOpened;
    // Counts calls to ConfirmExit. FAnswer is what each call returns.
    int FQuestions = 0;
    bool FAnswer = false;
    QString FTitleAtShow, FHoursAtShow;
};

TEST_F(ConsoleWindowTest, StartUpFillsTheWindowAndStartsTheListener)
{
    // A close while the plug-ins load is refused without a question.
    std::optional<bool> closedDuringPrefetch;
    TShowWatch progressShown([&] {
        // Only the first show of the progress panel tries a close, and the test expects it
        // refused.
        if (!closedDuringPrefetch) closedDuringPrefetch = FWindow->close();
    });
    ASSERT_TRUE(Launch({"0", "40", "50", "900", "600"}, &progressShown)) << testing::PrintToString(FMessages);
    ASSERT_TRUE(closedDuringPrefetch.has_value());
    EXPECT_FALSE(*closedDuringPrefetch);
    EXPECT_EQ(FQuestions, 0);
    EXPECT_TRUE(FWindow->isVisible());

    EXPECT_EQ(FTitleAtShow, "Quibo Server");
    EXPECT_EQ(FHoursAtShow, "持续 0 秒");
    // One item per library of apps/, by name, without the extension.
    QStringList expected;
    // Expected names are the stems of the .so files in apps, sorted case-insensitively, and
    // compared as one space-joined string.
    for (const auto& entry : fs::directory_iterator(Base() / "apps"))
        if (entry.path().extension() == ".so") expected << QString::fromStdString(entry.path().stem().string());
    expected.sort(Qt::CaseInsensitive);
    ASSERT_TRUE(expected.contains("testapp"));
    const auto* apps = Find<QListWidget>("ListView_Apps");
    QStringList names;
    for (int i = 0; i < apps->count(); ++i) names << apps->item(i)->text();
    EXPECT_EQ(names.join(' ').toStdString(), expected.join(' ').toStdString());
    EXPECT_FALSE(Find<QWidget>("Panel_Progress")->isVisible());
    EXPECT_TRUE(Enabled("Panel_Top"));
    EXPECT_FALSE(Enabled("ToolButton_Start"));
    EXPECT_TRUE(Enabled("ToolButton_Stop"));
    EXPECT_FALSE(Enabled("SpinEdit_Port"));
    EXPECT_EQ(Find<QSpinBox>("SpinEdit_Port")->value(), 0);  // the command line's, not 8080
    EXPECT_EQ(Text("ToolButton_Debug"), "Silence");
    // No connection string: the built-in SQLite file is open for the apps.
    EXPECT_EQ(Text("ToolButton_DB"), "DB ON");
    EXPECT_TRUE(Find<QAbstractButton>("RadioButton_Local")->isChecked());
    // The positional arguments after the port give x 40, y 50, width 900 and height 600 of the
    // frame.
    EXPECT_EQ(FWindow->frameGeometry(), QRect(40, 50, 900, 600));
    EXPECT_TRUE(FMessages.empty()) << testing::PrintToString(FMessages);

    // The first status tick counts the hidden registry hint among the forms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FWindow->windowTitle() != "Quibo Server"; }, WaitMs));
    EXPECT_EQ(FWindow->windowTitle(), "Quibo Server --- Count : 1");
    const QString hours = Find<QLabel>("Label_Hours")->text();
    EXPECT_TRUE(hours.startsWith("持续 ") && hours.endsWith(" 秒")) << hours.toStdString();
    const auto page = Get("/testapp.qb");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Status, 200);
}

TEST_F(ConsoleWindowTest, StopAndStartTheListener)
{
    ASSERT_TRUE(Launch());
    const std::uint16_t port = Port();
    Click("ToolButton_Stop");
    EXPECT_TRUE(ConnectionRefused(port));
    EXPECT_TRUE(Enabled("ToolButton_Start"));
    EXPECT_FALSE(Enabled("ToolButton_Stop"));
    EXPECT_TRUE(Enabled("SpinEdit_Port"));

    // A start that fails tells the operator and changes no control.
    TBusyPort busy;
    // A port that TBusyPort holds, so starting there fails.
    Find<QSpinBox>("SpinEdit_Port")->setValue(busy.Port());
    Click("ToolButton_Start");
    EXPECT_EQ(FMessages, std::vector<std::string>{"未正常启动Quibo服务程序，请检查端口是否被占用！"});
    EXPECT_TRUE(Enabled("ToolButton_Start"));
    EXPECT_FALSE(Enabled("ToolButton_Stop"));
    EXPECT_TRUE(Enabled("SpinEdit_Port"));

    // Back to 0, so the start takes any free port.
    Find<QSpinBox>("SpinEdit_Port")->setValue(0);
    Click("ToolButton_Start");
    ASSERT_NE(Port(), 0);
    EXPECT_FALSE(Enabled("ToolButton_Start"));
    EXPECT_TRUE(Enabled("ToolButton_Stop"));
    const auto page = Get("/testapp.qb");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Status, 200);
}

TEST_F(ConsoleWindowTest, StartUpOnABusyPortLeavesStartStopAndPortEnabled)
{
    TBusyPort busy;
    // Only a port is given. Launch does not wait, since no listener will appear.
    ASSERT_TRUE(Launch({std::to_string(busy.Port())}, nullptr, false));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FMessages.empty(); }, WaitMs));
    EXPECT_EQ(FMessages, std::vector<std::string>{"未正常启动Quibo服务程序，请检查端口是否被占用！"});
    EXPECT_TRUE(Enabled("Panel_Top"));
    EXPECT_TRUE(Enabled("ToolButton_Start"));
    EXPECT_TRUE(Enabled("ToolButton_Stop"));
    EXPECT_TRUE(Enabled("SpinEdit_Port"));

    // The operator picks another port and starts by hand.
    Find<QSpinBox>("SpinEdit_Port")->setValue(0);
    Click("ToolButton_Start");
    EXPECT_NE(Port(), 0);
    EXPECT_FALSE(Enabled("ToolButton_Start"));
}

TEST_F(ConsoleWindowTest, TraceSwitchAndClear)
{
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(Get("/testapp.qb"));
    EXPECT_EQ(Log(), "");

    Click("ToolButton_Debug");
    EXPECT_EQ(Text("ToolButton_Debug"), "Debug");
    ASSERT_TRUE(Get("/testapp.qb"));
    QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "");  // the pane starts with one empty line
    EXPECT_EQ(lines[1], " -> Enter OnGetDocument");

    // Cleared while tracing: the next trace line is the first line.
    Click("ToolButton_Clear");
    EXPECT_EQ(Log(), "");
    ASSERT_TRUE(Get("/testapp.qb"));
    lines = LogLines();
    EXPECT_EQ(lines[0], " -> Enter OnGetDocument");
    EXPECT_GT(lines.size(), 3);

    Click("ToolButton_Debug");
    EXPECT_EQ(Text("ToolButton_Debug"), "Silence");
    Click("ToolButton_Clear");
    ASSERT_TRUE(Get("/testapp.qb"));
    EXPECT_EQ(Log(), "");
}

TEST_F(ConsoleWindowTest, LogPaneKeepsEveryLineAndTheServerStaysResponsive)
{
    ASSERT_TRUE(Launch());
    Click("ToolButton_Debug");
    constexpr int Lines = 100000;
    const auto started = std::chrono::steady_clock::now();
    // With the initial empty line, line i lands at index i, so index 100000 is the last appended
    // line and 100001 is the request's first trace line.
    for (int i = 1; i <= Lines; ++i) FLogic->Trace().AddTrace("line " + std::to_string(i));
    QCoreApplication::processEvents();
    const auto filled = std::chrono::steady_clock::now();
    const auto page = Get("/testapp.qb");
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Status, 200);
    const auto* memo = Find<QPlainTextEdit>("Memo_msg");
    const QStringList lines = LogLines();
    ASSERT_GT(lines.size(), Lines + 1);
    EXPECT_EQ(lines[1], "line 1");
    EXPECT_EQ(lines[Lines], "line 100000");
    EXPECT_EQ(lines[Lines + 1], " -> Enter OnGetDocument");
    // A block count equal to the split count shows the pane dropped no lines.
    EXPECT_EQ(memo->document()->blockCount(), lines.size());

    // Requests that trace into the full pane, one after another.
    constexpr int Requests = 50;
    for (int i = 0; i < Requests; ++i) ASSERT_TRUE(Get("/testapp.qb"));
    const auto more = std::chrono::steady_clock::now();
    EXPECT_GT(LogLines().size(), lines.size() + Requests);
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // Timings are recorded and printed, not asserted.
    RecordProperty("append_100000_ms", static_cast<int>(ms(filled - started)));
    RecordProperty("next_request_ms", static_cast<int>(ms(answered - filled)));
    std::printf("appending %d lines took %lld ms; the next request took %lld ms; %d more took %lld ms\n", Lines,
                static_cast<long long>(ms(filled - started)), static_cast<long long>(ms(answered - filled)), Requests,
                static_cast<long long>(ms(more - answered)));
}

TEST_F(ConsoleWindowTest, ResourceButtonsChooseThePrefixOfTheNextPage)
{
    ASSERT_TRUE(Launch());
    EXPECT_EQ(Find<QWidget>("Panel_Resource")->toolTip(), "website resource");
    const std::vector<std::pair<const char*, std::string>> cases{
        {"RadioButton_Public", TResourceLocation::PublicPrefix},
        {"RadioButton_Third", ThirdPrefix},
        {"RadioButton_Local", "dist"},
    };
    for (const auto& [button, prefix] : cases) {
        SCOPED_TRACE(button);
        Click(button);
        EXPECT_TRUE(Find<QAbstractButton>(button)->isChecked());
        EXPECT_EQ(Find<QAbstractButton>(button)->toolTip(), "website resource");
        const auto page = Get("/testapp.qb");
        ASSERT_TRUE(page);
        // The bootstrap page preloads the libraries of the page to come from there.
        EXPECT_EQ(page->Header("Link"), "<" + prefix + "/vue.js>; rel=preload; as=script");
    }
}

TEST_F(ConsoleWindowTest, DoubleClickOpensTheSelectedAppOnTheFieldsPort)
{
    ASSERT_TRUE(Launch());
    auto* apps = Find<QListWidget>("ListView_Apps");
    // The field's port counts, not the running listener's.
    Click("ToolButton_Stop");
    Find<QSpinBox>("SpinEdit_Port")->setValue(8081);

    // As a hand does it: the first click selects, the second is the double-click.
    const auto doubleClick = [apps](QPoint at) {
        QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(apps->viewport(), Qt::LeftButton, {}, at);
    };
    apps->clearSelection();
    // A point 3 px inside the viewport's bottom-right corner, where the test expects no app to be
    // opened.
    doubleClick(apps->viewport()->rect().bottomRight() - QPoint(3, 3));
    EXPECT_TRUE(FOpened.empty()) << testing::PrintToString(FOpened);

    const auto found = apps->findItems("testapp", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    doubleClick(apps->visualItemRect(found[0]).center());
    // The address uses the field's 8081 even though the listener is stopped.
    EXPECT_EQ(FOpened, std::vector<std::string>{"http://127.0.0.1:8081/testapp"});

    Click("ToolButton_Gitee");
    EXPECT_EQ(FOpened.back(), QuiboProjectPage);
}

TEST_F(ConsoleWindowTest, ClosingAsksThenShutsDownInOrder)
{
    ASSERT_TRUE(Launch());
    const std::uint16_t port = Port();
    const auto config = [this] {
        std::ifstream in(Base() / "config.json");
        return nlohmann::ordered_json::parse(in);
    };
    Click("RadioButton_Public");

    FAnswer = false;  // Cancel
    EXPECT_FALSE(FWindow->close());
    EXPECT_EQ(FQuestions, 1);
    EXPECT_TRUE(FWindow->isVisible());
    // Cancel leaves config.json untouched and the listener running.
    EXPECT_FALSE(config().contains("resource"));
    EXPECT_FALSE(ConnectionRefused(port));

    FAnswer = true;  // OK
    EXPECT_TRUE(FWindow->close());
    EXPECT_EQ(FQuestions, 2);
    EXPECT_FALSE(FWindow->isVisible());
    // ordered_json compares key order too, so this also checks that resource is written after the
    // existing keys.
    EXPECT_EQ(config(), nlohmann::ordered_json::parse(R"({"port": 0, "third": ")" + std::string(ThirdPrefix) +
                                                      R"(", "resource": 1})"));
    EXPECT_TRUE(ConnectionRefused(port));
}

// With a live page the operator's close drains first: the window stays,
// says so, and new pages are refused until the deadline or a second close.
TEST_F(ConsoleWindowTest, CloseWithALivePageDrainsFirst)
{
    // Each pass writes its own config.json and launches afresh. It resets the window, logic and
    // registry hint by hand at the end so the next Launch and TearDown start clean.
    for (const bool closeAgain : {true, false}) {
        SCOPED_TRACE(closeAgain ? "closed again" : "deadline");
        std::ofstream(Base() / "config.json") << R"({"port": 0, "draintimeout": )" << (closeAgain ? 600 : 1) << "}";
        ASSERT_TRUE(Launch());
        const std::uint16_t port = Port();
        // An init message opens a live page of testapp, which is what makes the close drain.
        const auto init = Get(MessagePath(R"({"m":"init","url":"testapp.qb","params":"","os":1})"));
        ASSERT_TRUE(init);
        ASSERT_EQ(init->Status, 200);

        FQuestions = 0;
        FAnswer = true;
        // The first close asks once and is refused while draining starts.
        EXPECT_FALSE(FWindow->close());
        EXPECT_EQ(FQuestions, 1);
        EXPECT_TRUE(FLogic->Draining());
        EXPECT_TRUE(FWindow->windowTitle().endsWith(" --- Draining")) << FWindow->windowTitle().toStdString();
        const auto health = Get("/_quibo/health");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->Status, 503);

        if (closeAgain) {
            EXPECT_TRUE(FWindow->close());
        }
        // The window hides after either the second close or the drain timeout, with no further
        // question.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !FWindow->isVisible(); }, WaitMs));
        EXPECT_EQ(FQuestions, 1);
        EXPECT_TRUE(ConnectionRefused(port));
        EXPECT_TRUE(nlohmann::json::parse(std::ifstream(Base() / "config.json")).contains("resource"));

        FWindow.reset();
        FLogic.reset();
        delete FRegistryHint;
        FRegistryHint = nullptr;
    }
}

TEST_F(ConsoleWindowTest, FailedPrefetchIsReportedAndTheWindowCanClose)
{
    // Without vcls the prefetch fails, the listener never starts and the progress panel stays.
    fs::remove_all(Base() / "vcls");
    ASSERT_TRUE(Launch({"0"}, nullptr, false));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FMessages.empty(); }, WaitMs));
    EXPECT_TRUE(FMessages.front().starts_with("Prefetch failed")) << FMessages.front();
    EXPECT_TRUE(Find<QWidget>("Panel_Progress")->isVisible());
    EXPECT_EQ(Find<QLabel>("Panel_Title")->text(), "Prefetch Vcls");
    EXPECT_FALSE(Enabled("Panel_Top"));
    EXPECT_EQ(Port(), 0);

    FAnswer = true;
    // Even after a failed prefetch, a close asks once and is accepted.
    EXPECT_TRUE(FWindow->close());
    EXPECT_EQ(FQuestions, 1);
}

TEST(ConsoleChoice, WindowOnlyWithADisplay)
{
    // Only display :0 has a socket here.
    const auto exists = [](const std::string& path) { return path == "/tmp/.X11-unix/X0"; };
    const std::vector<std::pair<std::map<std::string, std::string>, bool>> cases{
        {{}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"DISPLAY", ":0.1"}}, true},
        {{{"DISPLAY", ":7"}}, false},  // stale: run headless
        {{{"DISPLAY", "remote:0"}}, true},
        {{{"DISPLAY", ""}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":7"}}, true},
    };
    for (const auto& [environment, window] : cases) {
        // Stands in for getenv over the case's map: unset names give nullptr.
        const auto lookup = [&](const char* name) -> const char* {
            const auto it = environment.find(name);
            return it == environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(qbDisplayAvailable(lookup, exists), window) << testing::PrintToString(environment);
    }
}

TEST(QtExecutor, TasksPostedFromOtherThreadsRunOnTheGuiThreadInOrder)
{
    EnsureApplication();
    TQtExecutor core;
    // 4 threads each post 500 tasks. Each thread's indices must arrive in order on the GUI thread,
    // and offThread counts any task that ran elsewhere.
    constexpr int Threads = 4, Tasks = 500;
    std::vector<std::vector<int>> seen(Threads);
    std::atomic<int> offThread = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < Tasks; ++i)
                core.Post([&, t, i] {
                    if (QThread::currentThread() != QApplication::instance()->thread()) ++offThread;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                });
        });
    for (auto& poster : posters) poster.join();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const auto& s : seen)
            if (s.size() != Tasks) return false;
        return true;
    }, WaitMs));
    EXPECT_EQ(offThread, 0);
    for (const auto& s : seen) EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));

    // A one-shot timer that kills itself inside its task, and a periodic one
    // killed from outside.
    int once = 0, periodic = 0;
    // Declared before SetTimer so the lambda's reference sees the id that SetTimer assigns. The
    // task kills its own timer, then processes messages, and once must still end at exactly 1.
    TExecutor::TTimerId self = 0;
    self = core.SetTimer(std::chrono::milliseconds(1), false, [&] {
        core.KillTimer(self);
        core.ProcessMessages();
        ++once;
    });
    const auto repeat = core.SetTimer(std::chrono::milliseconds(1), true, [&] { ++periodic; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return once == 1 && periodic >= 3; }, WaitMs));
    core.KillTimer(repeat);
    // After KillTimer, 20 ms of waiting must leave the periodic count unchanged.
    const int stopped = periodic;
    QTest::qWait(20);
    EXPECT_EQ(periodic, stopped);
    EXPECT_EQ(once, 1);
}
