#include "MainForm.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <quibo/ADODB.h>
#include <quibo/Executor.h>
#include <quibo/RunningCode.h>
#include <quibo/Threads.h>

#include "AppRegistry.h"
#include "CommandLine.h"
#include "ComponentRegistry.h"
#include "DynamicLibrary.h"
#include "Event.h"
#include "Heartbeat.h"
#include "Init.h"
#include "LogLine.h"
#include "NodeFiles.h"
#include "PostHandlers.h"
#include "SafeFile.h"
#include "Status.h"
#include "UiLanguage.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kEveryAddress = "0.0.0.0";
}

TMainForm::TMainForm(TExecutor& core, const TBaseFolders& folders, boost::asio::io_context* listenerLoop)
    : TForm(nullptr), FCore(core), FListenerLoop(listenerLoop), FBaseFolder(folders.Base), FVclsFolder(folders.Vcls), FDistFolder(folders.Dist),
      FAppsFolder(folders.Apps), FFavicon(folders.Favicon)
{
    SetName("MainForm");
    SetCaption("Quibo Server");
    SetClientWidth(884);
    SetClientHeight(554);
    FServer.BaseFolder = FBaseFolder;
    FServer.AppsFolder = FAppsFolder;
    FServer.Config = &FConfig;
    FServer.Trace = &FTrace;
    FServer.Resources = &FResources;
    FServer.SendToMonitor = [this](std::string_view text) {
        if (FMonitor) FMonitor->Send(text);
    };
    FServer.TickCount = [this] {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count());
    };
    FServer.ElapsedSeconds = [this] { return ElapsedSeconds(); };
    // Session forms live under the console, which no browser ever sees.
    FServer.FormsParkingWindow = static_cast<std::intptr_t>(Handle());
    FBranches = {qbInit, qbHeart, qbEvent, qbInteraction};
    // The one connection of the server, handed to every app open or closed.
    FADOConnection = new TADOConnection(this);
    FADOConnection->SetName("ADOConnection");
    FADOConnection->SetLoginPrompt(false);
    FADOConnection->SetConnectionString(qbDefaultConnectionString);
    // Kept out of config.json, and out of every connection string shown.
    if (const char* password = std::getenv("QUIBO_DB_PASSWORD")) FADOConnection->SetPassword(password);
    FServer.Connection = FADOConnection;
    FServer.Metrics = &FMetrics;
    OpenDatabase = [this](const std::string& connectionString) { return OpenConnection(connectionString); };
}

bool TMainForm::OpenConnection(const std::string& connectionString)
{
    // A relative SQLite file lies in the base folder, for the server as for
    // the apps, which run with the base folder as working directory.
    std::error_code ignored;
    fs::current_path(FBaseFolder, ignored);
    try {
        FADOConnection->Close();
        FADOConnection->SetConnectionString(connectionString);
        FADOConnection->Open();
    } catch (const std::exception& e) {
        // The apps see only the closed connection; the operator sees why.
        Message("DB Off: " + qbMaskConnectionString(connectionString) + ": " + e.what());
    }
    return FADOConnection->Connected();
}

TMainForm::~TMainForm()
{
    if (FInitTimer) FCore.KillTimer(FInitTimer);
    if (FManagerTimer) FCore.KillTimer(FManagerTimer);
    if (FDrainTimer) FCore.KillTimer(FDrainTimer);
    TRunningCode::WatchLong(std::chrono::milliseconds(0), {});
}

void TMainForm::Changed()
{
    if (OnViewChanged) OnViewChanged();
}

void TMainForm::Message(const std::string& text)
{
    if (ShowMessage) ShowMessage(text);
}

double TMainForm::ElapsedSeconds() const
{
    return std::chrono::duration<double>(Now() - FStartTime).count();
}

void TMainForm::SetPortField(int value)
{
    if (value == FView.PortField) return;
    FView.PortField = value;
    SpinEdit_PortChange(value);
}

void TMainForm::SpinEdit_PortChange(int value)
{
    FView.PortField = value;
    FPort = value;
    FConfig.Object()["port"] = value;
    FKeepFilePort = false;
}

void TMainForm::FormCreate()
{
    std::error_code ignored;
    fs::create_directories(FAppsFolder, ignored);
    FPort = kDefaultPort;
    const auto configFile = FBaseFolder / "config.json";
    if (fs::exists(configFile) && !FConfig.Load(configFile)) {
        Message(FConfig.LoadError());
    } else {
        // A node's own file (its write-back) wins over the shared one.
        std::vector<std::string> unheard;
        if (const auto node = qbReadSettings(FConfig, {NodeOption, DevOption}, unheard).Node)
            if (!FConfig.Overlay(FBaseFolder / qbNodeFile("config.json", node))) Message(FConfig.LoadError());
        const auto port = FConfig.Port();
        const TJson filePort = port ? TJson() : FConfig.Object()["port"];
        if (!port)
            Message(qbSettingComplaint("port", filePort, "a port (a whole number from 0 to 65535)",
                                       "port " + std::to_string(kDefaultPort) + " is used and the file keeps its value"));
        FPort = port.value_or(kDefaultPort);
        SetPortField(FPort);
        if (!port) {
            // Written back as it was, not narrowed, unless a port is chosen.
            FConfig.Object()["port"] = filePort;
            FKeepFilePort = true;
        }
    }
    std::vector<std::string> complaints;
    FSettings = qbReadSettings(FConfig, {NodeOption, DevOption}, complaints);
    for (const auto& complaint : complaints) Message(complaint);
    FResources.SetSource(qbResourceSourceFromConfig(FSettings.Resource));
    FResources.SetThirdPrefix(FSettings.ThirdPrefix);
    FConnectionString = FSettings.ConnectionString;
    // Without a connection string the apps use the built-in SQLite file:
    // opened here like any other, so the console tells what the apps get.
    bool open = false;
    if (OpenDatabase) {
        try {
            // Nodes of one base folder share its SQLite file: a write waits
            // up to 10 s for another node's instead of failing at once.
            const std::string builtIn = std::string(qbDefaultConnectionString) + (FSettings.Node ? " timeout=10" : "");
            open = OpenDatabase(FConnectionString.empty() ? builtIn : FConnectionString);
        } catch (...) {
            open = false;
        }
    }
    FServer.Shunts = TShuntNumbers(FSettings.Node);
    FMonitor = std::make_unique<TMonitorChannel>(qbMonitorSocketPath(FSettings.Node));
    Application->SetUploadFolder(qbNodeFile("upload", FSettings.Node).string());
    FServer.Proxies = TTrustedProxies(FSettings.TrustedProxies);
    FServer.MetricsPeers = FSettings.MetricsPeers;
    FServer.PageLanguage = FSettings.PageLanguage;
    FChinese = qbSpeaksChinese(qbUiLanguage(FSettings.PageLanguage));
    FView.UptimeText = qbUptimeText(0, FChinese);
    FServer.SessionTimeout = FSettings.SessionTimeout;
    AppRegistry.SetDevelopment(FSettings.Development);
    FServer.Development = FSettings.Development;
    qbSetBackgroundLimits(FSettings.Workers, FSettings.MaxQueuedWork);
    TRunningCode::WatchLong(std::chrono::milliseconds(FSettings.LongHandlerMs), [this](std::string_view line, auto took) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", std::chrono::duration<double>(took).count());
        qbLog(ELogLevel::Warning, "Long handler: " + std::string(line) + " held the core thread " + seconds + " s");
        FMetrics.LongHandler(took);
    });
    OpenAccessLog();
    FView.DbCaption = open ? "DB ON" : "DB Off";
    FStartTime = Now();
    FManagerTimer = FCore.SetTimer(std::chrono::milliseconds(5000), true, [this] { Timer_ManagerTimer(); });
    try {
        FAppFiles = qbListLibraries(FAppsFolder);
    } catch (const std::exception&) {
        FAppFiles.clear();
    }
    // What a killed write left beside config.json or in upload/.
    for (const auto& folder : {FBaseFolder, FBaseFolder / Application->UploadFolder()})
        qbRemoveStaleStagedFiles(folder, std::chrono::hours(1));
    fs::current_path(FBaseFolder, ignored);
    Changed();
}

// A log that cannot be opened now is tried again as requests come.
void TMainForm::OpenAccessLog()
{
    FAccessLog.reset();
    FServer.NoteRequests = !FSettings.AccessLog.empty();
    if (!FServer.NoteRequests) return;
    FAccessLog =
        std::make_unique<TAccessLog>(FServer.OwnFile(FSettings.AccessLog), FSettings.DiskReserve, FServer.Proxies);
    std::string reason;
    if (!FAccessLog->Open(reason)) Message("Access log: " + reason + "; trying again as requests come");
}

void TMainForm::ReopenAccessLog()
{
    if (FAccessLog) FAccessLog->Reopen();
}

void TMainForm::ReloadCertificate()
{
    if (!FListener || FSettings.CertFile.empty()) return;
    if (const std::string error = FListener->ReloadCertificate(); !error.empty())
        qbLog(ELogLevel::Error, "TLS certificate not renewed: " + error + "; the one in use stays");
    else
        qbLog(ELogLevel::Info, "TLS certificate read again from " + FSettings.CertFile);
}

void TMainForm::FormShow(const std::vector<std::string>& positional)
{
    if (FInitialized) return;
    FInitialized = true;
    const TStartArguments args = qbStartArguments(positional);
    if (args.Port) {
        FPort = *args.Port;
        FKeepFilePort = false;
    }
    FView.Left = args.Left;
    FView.Top = args.Top;
    FView.Width = args.Width;
    FView.Height = args.Height;
    SetPortField(FPort);
    Changed();
    // The prefetch, then the listener, as soon as the loop runs: the window
    // (or the log) shows first, and nothing else is waited for.
    FInitTimer = FCore.SetTimer(std::chrono::milliseconds(0), false, [this] { Timer_InitTimer(); });
}

void TMainForm::Timer_InitTimer()
{
    if (FInitTimer) FCore.KillTimer(FInitTimer);
    FInitTimer = 0;
    FView.ProgressTitle = "Prefetch Vcls";
    FView.ProgressVisible = true;
    Changed();
    try {
        Prefetch();
    } catch (const std::exception& e) {
        FView.PrefetchFailed = true;
        Changed();
        Message(std::string("Prefetch failed: ") + e.what());
        if (OnStartFailed) OnStartFailed(std::string("prefetch failed: ") + e.what());
        return;
    }
    ToolButton_StartClick();
}

void TMainForm::Prefetch()
{
    const auto progress = [this](int position, int count, const std::string& name) {
        char text[512];
        std::snprintf(text, sizeof text, "%d / %d %s", position, count, name.c_str());
        FView.ProgressText = text;
        Changed();
        Application->ProcessMessages();
    };
    qbLoadVclRegistry(FVclsFolder, progress);
    fs::create_directories(FAppsFolder);
    fs::current_path(FBaseFolder);
    FView.ProgressTitle = "Prefetch Applications";
    Changed();
    qbLoadAppRegistry(FAppsFolder, FAppFiles, progress);
    FView.Apps.clear();
    for (const auto& file : FAppFiles) FView.Apps.push_back(fs::path(file).stem().string());
    fs::current_path(FBaseFolder);
    FView.ProgressVisible = false;
    FView.TopEnabled = true;
    Changed();
}

void TMainForm::ShowCaption()
{
    SetCaption(qbStatusCaption(Screen->FormCount(), FServer.Draining));
}

void TMainForm::Timer_ManagerTimer()
{
    ShowCaption();
    FView.UptimeText = qbUptimeText(ElapsedSeconds(), FChinese);
    Changed();
    const auto started = std::chrono::steady_clock::now();
    const int freed = qbSweepSessions({
        [this] { return ElapsedSeconds(); },
        [this](const std::string& line) { FTrace.AddTrace(line); },
        [this](const std::string& text) { Message(text); },
    });
    FMetrics.Swept(freed, std::chrono::steady_clock::now() - started);
}

void TMainForm::ToolButton_StartClick()
{
    FPort = FView.PortField;
    if (StartServer() != 0) {
        Message(FChinese ? "未正常启动Quibo服务程序，请检查端口是否被占用！"
                         : "Quibo Server did not start: is the port in use by another program?");
        if (OnStartFailed) {
            const std::string error = !FStartError.empty() ? FStartError : FListener ? FListener->LastError() : "";
            const std::string where = FListener && FListener->Settings.Addr != kEveryAddress ? FListener->Settings.Addr + " " : "";
            OnStartFailed("cannot listen on " + where + "port " + std::to_string(FPort) + ": " +
                           (error.empty() ? std::string("the listener could not be made") : error));
        }
        return;
    }
    FView.StartEnabled = false;
    FView.StopEnabled = true;
    FView.PortEnabled = false;
    Changed();
}

void TMainForm::ToolButton_StopClick()
{
    StopServer();
    FView.StartEnabled = true;
    FView.StopEnabled = false;
    FView.PortEnabled = true;
    Changed();
}

void TMainForm::ToolButton_GiteeClick()
{
    if (OpenUrl) OpenUrl(QuiboProjectPage);
}

void TMainForm::ListView_AppsDblClick(const std::optional<std::string>& selectedApp)
{
    if (!selectedApp || !OpenUrl) return;
    OpenUrl("http://127.0.0.1:" + std::to_string(FView.PortField) + "/" + *selectedApp);
}

int TMainForm::StartServer()
{
    FStartError.clear();
    try {
        if (!FListener) {
            FListener = FListenerLoop ? std::make_unique<THttpServer>(FCore, *FListenerLoop)
                                      : std::make_unique<THttpServer>(FCore);
            FListener->OnGetDocument = [this](THttpConnection& client, THttpGetFlag& flags) {
                HttpServerGetDocument(FServer, FBranches, client, flags);
            };
            // Every HEAD is routed as its GET is, so that it answers what
            // the GET would; the routing keeps it from acting on a form.
            FListener->HeadToCore = [](std::string_view) { return true; };
            FListener->NamesNoFile = qbIsMessagePath;
            // On the listener's side: the metrics count in atomics, the log takes its own lock.
            FListener->OnAnswered = [this](const THttpServer::TAnswered& answered) {
                const THttpConnection& client = answered.Client;
                FMetrics.Answered(client.Method, client.Path, answered.Status, answered.BytesSent,
                                  client.RequestContentLength);
                if (FAccessLog) FAccessLog->Write(answered);
            };
            FServer.OpenConnections = [this] { return FListener ? FListener->ClientCount() : 0; };
            qbBindPostHandlers(*FListener, {.FormFile = FServer.OwnFile("FormHandler.txt"),
                                            .DocDir = {},
                                            .UploadName = Application->UploadFolder(),
                                            .DiskReserve = FSettings.DiskReserve,
                                            .ClientAddress = [this](const THttpConnection& client) {
                                                return FServer.Proxies.ClientAddress(client);
                                            }});
            FLive = std::make_unique<TLivePages>(FCore, FServer);
            FListener->ChannelPath = [](std::string_view path) { return path == qbLivePath; };
            FListener->OnChannel = [this](THttpConnection& request, THttpGetFlag& flags,
                                          const std::shared_ptr<TPushChannel>& channel) {
                FLive->Open(request, flags, channel);
            };
        }
        // The per-peer bounds count the client behind a trusted proxy, as
        // the logs name it.
        FListener->ClientOf = [proxies = FServer.Proxies](const std::string& peer, const THttpFields& fields) {
            return proxies.ClientAddress(peer, fields);
        };
        FListener->Settings.DocDir = FBaseFolder.string();
        // Resources shared from the server's own folder are served as if
        // they lay in the base folder.
        FListener->Settings.DocMounts.clear();
        if (FDistFolder != FBaseFolder / "dist") FListener->Settings.DocMounts.emplace_back("dist", FDistFolder.string());
        if (FFavicon != FBaseFolder / "favicon.ico") FListener->Settings.DocMounts.emplace_back("favicon.ico", FFavicon.string());
        FListener->Settings.DefaultDoc = "index.htm";
        FListener->DocumentFilter = qbStaticFileAllowed;
        // A static file goes out without the core unless the routing would
        // answer its path itself (a page address, a redirected text).
        FListener->FileWithoutCore = [redirected = qbRedirectedTexts(FConfig.Object())](std::string_view path) {
            return qbLeftToListener(path, redirected);
        };
        // Pages name the resources by the content of dist/ as it is now, so
        // browsers keep them for good and a new content gets a new address.
        const std::string version = qbResourceVersion(FDistFolder);
        FResources.SetLocalPrefix(qbLocalResourcePrefix(version));
        FResources.SetLocalParts(qbLoadUiLibrary(FDistFolder));
        FListener->DocumentAlias = [version](std::string_view path) { return qbVersionedResource(path, version); };
        qbApplyListenerBounds(FSettings, *FListener);
        // Every address unless config.json names one; a text that is no
        // address fails the start as a taken port does.
        FListener->Settings.Addr = FSettings.Listen.value_or(kEveryAddress);
        if (FPort < 0 || FPort > 65535) {
            FStartError = "bad port: " + std::to_string(FPort);
            FListener->Stop();
            return -1;
        }
        FListener->Settings.Port = static_cast<std::uint16_t>(FPort);
        return FListener->Start();
    } catch (...) {
        return -1;
    }
}

void TMainForm::StopServer()
{
    if (FListener) FListener->Stop();
}

TMainForm::TCloseAnswer TMainForm::FormCloseQuery() const
{
    return FView.ProgressVisible && !FView.PrefetchFailed ? TCloseAnswer::Refuse : TCloseAnswer::Ask;
}

bool TMainForm::BeginDrain()
{
    if (FServer.Draining || FSettings.DrainTimeout == 0 || FSettings.Development ||
        (qbSessionCount() == 0 && !qbBackgroundBusy()))
        return false;
    FServer.Draining = true;
    FDrainDeadline = Now() + std::chrono::seconds(FSettings.DrainTimeout);
    FTrace.AddTrace("[Drain] " + std::to_string(qbSessionCount()) + " live pages, at most " +
                    std::to_string(FSettings.DrainTimeout) + " s");
    FDrainTimer = FCore.SetTimer(std::chrono::milliseconds(250), true, [this] { CheckDrain(); });
    ShowCaption();
    Changed();
    return true;
}

void TMainForm::CheckDrain()
{
    if ((qbSessionCount() > 0 || qbBackgroundBusy()) && Now() < FDrainDeadline) return;
    FCore.KillTimer(FDrainTimer);
    FDrainTimer = 0;
    if (OnDrained) OnDrained();
}

bool TMainForm::FormClose()
{
    try {
        if (FManagerTimer) FCore.KillTimer(FManagerTimer);
        FManagerTimer = 0;
        if (FDrainTimer) FCore.KillTimer(FDrainTimer);
        FDrainTimer = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!FKeepFilePort) FConfig.Object()["port"] = FPort;
        FConfig.Object()["resource"] = qbResourceSourceConfigNumber(FResources.Source());
        // A file we could not read is the operator's to mend, not ours to
        // replace. A node writes its own file, and leaves out the empty
        // "redir" the routing adds, which would hide a table the shared file
        // gets later.
        if (!FConfig.Broken()) {
            if (FServer.Shunts.Node()) FConfig.SaveChanges(FServer.OwnFile("config.json"), {"redir"});
            else FConfig.SaveChanges(FServer.OwnFile("config.json"));
        }
        FListener.reset();
        return true;
    } catch (const std::exception& e) {
        Message(std::string("Closing: ") + e.what());
    } catch (...) {
        Message("Closing: unknown error");
    }
    return false;
}

void TMainForm::FormDestroy()
{
    if (FManagerTimer) FCore.KillTimer(FManagerTimer);
    FManagerTimer = 0;
    FListener.reset();
    for (int i = Screen->FormCount() - 1; i >= 0; --i) {
        if (i >= Screen->FormCount()) continue;
        TForm* form = Screen->Forms(i);
        if (!form->ScreenSnap()) continue;
        const auto handle = form->Handle();
        const TRunningCode running(form, "close");
        try {
            form->Close();
        } catch (...) {
        }
        delete Screen->FindForm(handle);
    }
    // Their forms are gone, so their work is cancelled; what does not end
    // soon is left behind rather than holding the exit.
    qbStopBackground(std::chrono::seconds(2));
    qbReleaseVclRegistry();
    if (const auto dropped = FMonitor ? FMonitor->Dropped() : 0)
        qbLog(ELogLevel::Warning,
              "Monitor channel: " + std::to_string(dropped) + " texts dropped, the monitor was too slow");
}

TForm_Reg::TForm_Reg(TComponent* owner) : TForm(owner)
{
    SetName("Form_Reg");
    SetCaption("  Quibo优化");
    SetBorderStyle(bsDialog);
    SetClientWidth(427);
    SetClientHeight(224);
}
