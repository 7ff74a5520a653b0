// quibo-server [--headless] [--debug] [--dev] [--base=DIR] [--apps=DIR] [--node=N] [--screenshot FILE] [port [left top [width height]]]
//
// The console window when a display is there, headless otherwise.
#include <malloc.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <functional>
#include <iostream>

#include <quibo/Forms.h>

#include "AppRegistry.h"
#include "AsioExecutor.h"
#include "CommandLine.h"
#include "Console.h"
#include "CrashReport.h"
#include "LogLine.h"
#include "MainForm.h"
#include "SignalPolicy.h"
#include "StartSequence.h"

namespace {
std::filesystem::path ExecutableFolder(const char* argv0)
{
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) self = std::filesystem::absolute(argv0);
    return self.parent_path();
}

// Takes "--screenshot FILE" out of the arguments, so that FILE does not
// count as a positional argument.
std::string TakeScreenshotOption(int& argc, char** argv)
{
    std::string file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--screenshot" && i + 1 < argc) file = argv[++i];
        else argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return file;
}
}  // namespace

int main(int argc, char** argv)
{
    // Before anything else: a signal during the start waits for its handler.
    qbHoldStopSignals();
    // Pages and their replies of a few hundred KB are made and freed all
    // the time: freed memory stays for the next one, instead of going back
    // to the system and being faulted in again for every answer.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    const std::string screenshot = TakeScreenshotOption(argc, argv);
    const TCommandLine line = qbParseCommandLine(argc, argv);
    if (line.Help) {
        std::printf("usage: %s [--headless] [--debug] [--dev] [--base=DIR] [--node=N] [--screenshot FILE] "
                    "[port [left top [width height]]]\n",
                    argv[0]);
        return 0;
    }
    qbInstallCrashReport();
    for (const auto& option : line.Unknown) qbLog(ELogLevel::Warning, "quibo-server: unknown option " + option + " ignored");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Checked before a window or a listener exists: without component
    // plug-ins the prefetch cannot succeed, and a start that fails must say
    // so where whoever started us looks, in either mode.
    const TBaseFolders folders = qbBaseFolders(ExecutableFolder(argv[0]), line.Base, line.Apps);
    if (const std::string problem = qbBaseFoldersProblem(folders); !problem.empty()) {
        qbLog(ELogLevel::Error, "quibo-server: " + problem);
        return 1;
    }
    if (const std::string warning = qbBaseFoldersWarning(folders); !warning.empty())
        qbLog(ELogLevel::Warning, "quibo-server: " + warning);

    const TServerStart start{folders, line.Positional, line.Debug, line.Node, line.Dev};
    if (!line.Headless && qbDisplayAvailable()) return qbRunConsole(argc, argv, start, screenshot);

    TAsioExecutor core;
    Application->SetExecutor(&core);
    Application->SetTitle("Quibo Server");

    auto* console = new TMainForm(core, folders, &core.Context());
    // Headless: trace lines and messages go to the standard streams.
    console->Trace().Sink = [](const std::string& text) { qbLog(ELogLevel::Debug, text); };
    console->ShowMessage = [](const std::string& text) { qbLog(ELogLevel::Warning, text); };
    // Headless, the prefetch's progress goes to standard output.
    std::string title, progress;
    console->OnViewChanged = [&] {
        const auto& view = console->View();
        if (view.ProgressVisible && view.ProgressTitle != title) qbLog(ELogLevel::Info, title = view.ProgressTitle);
        if (view.ProgressVisible && view.ProgressText != progress && view.ProgressText != "...")
            qbLog(ELogLevel::Info, progress = view.ProgressText);
    };
    qbCreateMainForm(*console, start);
    qbLog(ELogLevel::Info, "Database: " + console->View().DbCaption);
    if (AppRegistry.Development()) qbLog(ELogLevel::Info, "Development mode: a rebuilt app serves new pages");
    new TForm_Reg(Application);
    console->FormShow(line.Positional);

    int status = 0;
    bool closed = false;
    boost::asio::signal_set signals(core.Context(), SIGINT, SIGTERM, SIGHUP);
    const auto close = [&] {
        if (closed) return;
        closed = true;
        signals.cancel();
        // A service manager learns of a close that failed (config.json unwritten).
        if (!console->FormClose()) status = 1;
        console->FormDestroy();
        core.Stop();
    };
    console->OnDrained = close;
    std::function<void(const boost::system::error_code&, int)> onSignal = [&](const boost::system::error_code& error,
                                                                              int number) {
        if (error) return;
        if (qbTakeStopSignal(*console, number)) close();
        else signals.async_wait(onSignal);
    };
    signals.async_wait(onSignal);
    qbReleaseStopSignals();
    // Without a listener there is nothing to serve: a service manager sees
    // the failure in the exit status. config.json is left as it was, so a
    // port that could not be used is not stored.
    console->OnStartFailed = [&](const std::string& reason) {
        qbLog(ELogLevel::Error, "quibo-server: " + reason);
        status = 1;
        closed = true;
        signals.cancel();
        core.Post([&] {
            console->FormDestroy();
            core.Stop();
        });
    };
    core.Run();
    delete console;
    return status;
}
