/*
 * Starts the Qt side of the server. qbDisplayAvailable decides from the environment whether a
 * window can be shown, and qbRunConsole builds the application, the logic form and its window,
 * runs the event loop, and then tears them down. Unix signals reach the loop through a pipe:
 * OnSignal only writes the signal number into it, and a QSocketNotifier on the read end drains it
 * inside the loop, where qbTakeStopSignal decides whether to shut down. The executor is set on
 * Application before the forms exist and cleared only after the inner block has destroyed them.
 */
#include "Console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>

#include <string>
#include <memory>

#include <quibo/Forms.h>

#include "Art.h"
#include "ConsoleWindow.h"
#include "LogLine.h"
#include "MainForm.h"
#include "QtExecutor.h"
#include "RegistryHint.h"
#include "SignalPolicy.h"

namespace {

// Read and write ends of the signal pipe; both stay -1 when pipe2 fails.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    const char byte = static_cast<char>(number);
    // Only write is used, as it is async-signal-safe; on a full non-blocking pipe the byte is
    // dropped rather than blocking the handler.
    [[maybe_unused]] const auto written = write(gSignalPipe[1], &byte, 1);
}

}  // namespace

bool qbDisplayAvailable(const std::function<const char*(const char*)>& environment,
                        const std::function<bool(const std::string&)>& exists)
{
    // Either variable being non-empty is enough, with no further check.
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = environment(name);
        if (value && *value) return true;
    }
    const char* display = environment("DISPLAY");
    if (!display || !*display) return false;
    // ":N" or ":N.S" is a local server listening on /tmp/.X11-unix/XN.
    const std::string text = display;
    // A display naming a host, such as "host:0", is not checked and counts as available.
    if (text.front() != ':') return true;
    // Takes the digits between ':' and the first '.': ":1.0" gives "1" and ":12" gives "12", so
    // the check is for /tmp/.X11-unix/X12.
    const std::string number = text.substr(1, text.find('.') == std::string::npos ? std::string::npos : text.find('.') - 1);
    // Something like ":" or ":abc" is not checked here and counts as available.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return true;
    return exists("/tmp/.X11-unix/X" + number);
}

int qbRunConsole(int& argc, char** argv, const TServerStart& start, const std::filesystem::path& screenshot)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quibo Server");
    QApplication::setWindowIcon(qbWindowIcon());
    TQtExecutor core;
    Application->SetExecutor(&core);
    Application->SetTitle("Quibo Server");
    int code = 0;
    {
        TMainForm console(core, start.Folders);
        // Declared after console, so the window is destroyed first and can unhook its callbacks
        // from the logic while it still lives.
        TConsoleWindow window(console, start.Positional);
        qbCreateMainForm(console, start);
        new TForm_Reg(Application);
        TRegistryHintDialog registryHint(&window);
        window.Refresh();
        window.show();

        // A signal that closes closes as the operator would, without the
        // question.
        std::unique_ptr<QSocketNotifier> stopSignal;
        // O_NONBLOCK lets the read loop stop once the pipe is empty, and O_CLOEXEC keeps both ends
        // out of child processes.
        if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            stopSignal = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
            QObject::connect(stopSignal.get(), &QSocketNotifier::activated, &window, [&] {
                char byte;
                bool close = false;
                while (read(gSignalPipe[0], &byte, 1) > 0)
                    if (qbTakeStopSignal(console, byte)) close = true;
                if (close) window.Shutdown();
            });
            struct sigaction action {};
            action.sa_handler = OnSignal;
            sigemptyset(&action.sa_mask);
            for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
        }
        // Held since main began (with no pipe, the default actions apply).
        qbReleaseStopSignals();

        // A picture of the window once it runs and has had its first status tick.
        QTimer shooter;
        if (!screenshot.empty()) {
            QObject::connect(&shooter, &QTimer::timeout, &window, [&] {
                THttpServer* listener = console.Listener();
                // Polls until a listener exists and is listening and the caption has moved off the
                // initial title.
                if (!listener || !listener->Listening() || console.Caption() == "Quibo Server") return;
                shooter.stop();
                const bool saved = window.grab().save(QString::fromStdString(screenshot.string()), "PNG");
                qbLog(saved ? ELogLevel::Info : ELogLevel::Error,
                      (saved ? "screenshot saved to " : "could not save screenshot to ") + screenshot.string());
            });
            shooter.start(200);
        }
        code = app.exec();
        // Nothing drains the pipe after the loop, so later signals get their default action again.
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    }  // the window, then the logic (whose timers the executor still holds)
    Application->SetExecutor(nullptr);
    return code;
}
