// quibo-server [--headless] [--debug] [port [left top [width height]]]
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <iostream>

#include <quibo/Forms.h>

#include "AsioExecutor.h"
#include "CommandLine.h"
#include "MainForm.h"

namespace {
// Prefers /proc/self/exe; when that cannot be read, argv[0] is taken against the current folder.
std::filesystem::path ExecutableFolder(const char* argv0)
{
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) self = std::filesystem::absolute(argv0);
    return self.parent_path();
}

// The hint dialog of the console: hidden for the whole run, yet one of the
// forms the status counts.
TForm* CreateRegistryHint()
{
    // Owned by Application, so the pointer returned here need not be kept.
    auto* form = new TForm(Application);
    form->SetName("Form_Reg");
    form->SetCaption("  Quibo优化");
    form->SetClientWidth(427);
    form->SetClientHeight(224);
    return form;
}
}  // namespace

int main(int argc, char** argv)
{
    const TCommandLine line = qbParseCommandLine(argc, argv);
    if (line.Help) {
        std::printf("usage: %s [--headless] [--debug] [port [left top [width height]]]\n", argv[0]);
        return 0;
    }
    for (const auto& option : line.Unknown) std::fprintf(stderr, "quibo-server: unknown option %s ignored\n", option.c_str());
    // Line buffering sends each printed line on at once, even when standard output is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    TAsioExecutor core;
    Application->SetExecutor(&core);
    Application->SetTitle("Quibo Server");

    // Deleted by hand once the loop has ended.
    auto* console = new TMainForm(core, ExecutableFolder(argv[0]));
    // Headless: trace lines and messages go to the standard streams.
    console->Trace().Sink = [](const std::string& text) { std::printf("%s\n", text.c_str()); };
    console->ShowMessage = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    // Headless, the prefetch's progress and the start go to standard output.
    std::string title, progress;
    std::uint16_t announcedPort = 0;
    console->OnViewChanged = [&] {
        const auto& view = console->View();
        // A title is printed only when it changes.
        if (view.ProgressVisible && view.ProgressTitle != title) std::printf("%s\n", (title = view.ProgressTitle).c_str());
        // "..." is the placeholder text, so it is not printed.
        if (view.ProgressVisible && view.ProgressText != progress && view.ProgressText != "...")
            std::printf("%s\n", (progress = view.ProgressText).c_str());
        THttpServer* listener = console->Listener();
        const std::uint16_t port = listener && listener->Listening() ? listener->LocalPort() : 0;
        // Port 0 resets the remembered port, so a listener that stops and then starts again is
        // announced again.
        if (port && port != announcedPort) std::printf("Quibo Server listening on port %u\n", port);
        announcedPort = port;
    };
    // Tracing is switched on before FormCreate, so the start is traced too.
    if (line.Debug) console->Trace().ToolButton_DebugClick();
    console->FormCreate();
    CreateRegistryHint();
    console->FormShow(line.Positional);

    // SIGHUP is not in this set. The handler runs on the core's loop.
    boost::asio::signal_set signals(core.Context(), SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        // An error means the wait was cancelled, not that a signal came.
        if (error) return;
        console->FormClose();
        console->FormDestroy();
        // Ends core.Run, after which the form is deleted.
        core.Stop();
    });
    core.Run();
    delete console;
    return 0;
}
