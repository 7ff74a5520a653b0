#pragma once
// The server console's logic: start-up, configuration, the prefetch, the
// listener's start and stop, the periodic status and sweep, and the orderly
// shutdown. It owns no window: a console window, or nothing when running
// headless, shows its state and calls its handlers.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quibo/Forms.h>

#include "AccessLog.h"
#include "BaseFolders.h"
#include "Config.h"
#include "GetDocument.h"
#include "HttpServer.h"
#include "LivePages.h"
#include "Monitor.h"
#include "ResourceLocation.h"
#include "Settings.h"
#include "TraceLog.h"

class TADOConnection;
class TExecutor;
namespace boost::asio {
class io_context;
}

// The project's web page, opened by the toolbar's project button.
inline constexpr const char* QuiboProjectPage = "https://gitee.com/quibo/quibo-server";

class TMainForm : public TForm {
    QB_CLASS(TMainForm, TForm)

    // listenerLoop: the loop that runs core, for the listener's sockets
    // (headless); null gives the listener a thread of its own.
    TMainForm(TExecutor& core, const TBaseFolders& folders, boost::asio::io_context* listenerLoop = nullptr);
    TMainForm(TExecutor& core, const std::filesystem::path& baseFolder)
        : TMainForm(core, TBaseFolders::Whole(baseFolder))
    {
    }
    ~TMainForm() override;

    // What the window shows.
    struct TView {
        std::string UptimeText = "持续 0 秒";
        std::string ProgressTitle, ProgressText = "...";
        bool ProgressVisible = false;
        bool PrefetchFailed = false;
        bool TopEnabled = false;
        bool StartEnabled = true, StopEnabled = true, PortEnabled = true;
        int PortField = 8080;
        std::string DbCaption = "DataBase";
        std::vector<std::string> Apps;
        std::optional<int> Left, Top, Width, Height;  // from the command line
    };
    const TView& View() const { return FView; }

    void FormCreate();
    // First show only: the command line may set port and placement; the
    // prefetch and the start follow at once.
    void FormShow(const std::vector<std::string>& positional);
    void Timer_InitTimer();
    void Timer_ManagerTimer();
    void SpinEdit_PortChange(int value);
    void ToolButton_StartClick();
    void ToolButton_StopClick();
    // Opens the project's web page.
    void ToolButton_GiteeClick();
    // Opens http://127.0.0.1:PORT/NAME for the selected app, with the port
    // of the field (not of the running listener); nothing without a selection.
    void ListView_AppsDblClick(const std::optional<std::string>& selectedApp);
    int StartServer();
    void StopServer();

    enum class TCloseAnswer { Refuse, Ask };
    // Refused without a question while the prefetch runs; let through to
    // the operator's question otherwise (also when the prefetch failed).
    TCloseAnswer FormCloseQuery() const;
    // The first request to stop: new pages are refused and go to another
    // server while the live ones are served on, until none is left or
    // "draintimeout" seconds have passed; then OnDrained is called once.
    // False when there is nothing to wait for (no live page, draintimeout 0,
    // development mode, where a rebuilt server replaces this one at once)
    // or a drain runs already: the caller closes at once.
    bool BeginDrain();
    // After a log rotation (SIGHUP): the access log opens its file anew.
    void ReopenAccessLog();
    // After a certificate renewal (SIGHUP): with HTTPS on, the listener reads
    // the certificate and key again; a pair that cannot serve is reported
    // and the one in use stays.
    void ReloadCertificate();
    bool Draining() const { return FServer.Draining; }
    // False when a step failed (config.json not written, for example); the
    // operator has been told why.
    bool FormClose();
    void FormDestroy();

    TTraceLog& Trace() { return FTrace; }
    TResourceLocation& Resources() { return FResources; }
    TConfig& Config() { return FConfig; }
    TMessageBranches& Branches() { return FBranches; }
    THttpServer* Listener() { return FListener.get(); }
    int PortSetting() const { return FPort; }
    double ElapsedSeconds() const;
    TADOConnection* ADOConnection() const { return FADOConnection; }

    // The database seam: opens the connection string, true when open. It
    // opens ADOConnection() unless a test replaces it.
    std::function<bool(const std::string&)> OpenDatabase;
    // A message for the operator (a message box, or standard error).
    std::function<void(const std::string&)> ShowMessage;
    // Called after the operator's message when the prefetch fails or the
    // listener cannot start, with the reason; headless, the server ends on it.
    std::function<void(const std::string&)> OnStartFailed;
    // The shell opening an address in the default program; failures ignored.
    std::function<void(const std::string&)> OpenUrl;
    // The prefetch's progress and other state changes, for the window.
    std::function<void()> OnViewChanged;
    // The drain is over: the window or the entry closes in order.
    std::function<void()> OnDrained;
    // The node number from the command line, as written; read by FormCreate,
    // where it wins over config.json.
    std::optional<std::string> NodeOption;
    // --dev from the command line; read by FormCreate, where it wins over
    // config.json's "dev".
    bool DevOption = false;
    // Replaces the clock, for tests.
    std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

private:
    void Changed();
    void Message(const std::string& text);
    void SetPortField(int value);
    void Prefetch();
    void OpenAccessLog();
    void CheckDrain();
    void ShowCaption();
    bool OpenConnection(const std::string& connectionString);

    TExecutor& FCore;
    boost::asio::io_context* FListenerLoop;
    std::filesystem::path FBaseFolder;
    std::filesystem::path FVclsFolder, FDistFolder, FAppsFolder, FFavicon;
    TView FView;
    static constexpr int kDefaultPort = 80;
    bool FInitialized = false;
    int FPort = kDefaultPort;
    // A port the listener cannot take, found before it was asked; else empty.
    std::string FStartError;
    // The file's port was refused and goes back to the file as it was.
    bool FKeepFilePort = false;
    TConfig FConfig;
    TSettings FSettings;
    // The console's and the log's texts in Chinese (the page language's),
    // else in English.
    bool FChinese = true;
    TTraceLog FTrace;
    TResourceLocation FResources;
    std::string FConnectionString;
    TADOConnection* FADOConnection = nullptr;  // owned as a component
    std::chrono::steady_clock::time_point FStartTime;
    std::uint64_t FInitTimer = 0, FManagerTimer = 0, FDrainTimer = 0;
    std::chrono::steady_clock::time_point FDrainDeadline;
    std::vector<std::string> FAppFiles;
    // Named for the node, so made once the settings are read.
    std::unique_ptr<TMonitorChannel> FMonitor;
    TServerContext FServer;
    TMessageBranches FBranches;
    // Both outlive the listener, which reports every answer to them.
    TServerMetrics FMetrics;
    std::unique_ptr<TAccessLog> FAccessLog;
    std::unique_ptr<THttpServer> FListener;
    // Gone before the listener, whose channels it holds.
    std::unique_ptr<TLivePages> FLive;
};

// The registry hint dialog's form: hidden for the whole run, yet one of the
// forms the status counts. A window may show a view of it; nothing does.
class TForm_Reg : public TForm {
    QB_CLASS(TForm_Reg, TForm)

    explicit TForm_Reg(TComponent* owner);
};
