#include <csignal>
#include <cstddef>
#include <cstring>

#include <unistd.h>

#include <quibo/RunningCode.h>

#include "CrashReport.h"

namespace {
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "fatal signal";
    }
}

// "quibo-server: SIGSEGV in app demo, form Form1, control Button1, onclick"
// into buffer, without allocating; its length.
std::size_t CrashLine(int sig, const char* running, char* buffer, std::size_t size)
{
    std::size_t length = 0;
    // At most max bytes of text, always leaving room for the line end.
    const auto add = [&](const char* text, std::size_t max = static_cast<std::size_t>(-1)) {
        for (std::size_t i = 0; i < max && text[i] && length + 2 < size; ++i) buffer[length++] = text[i];
    };
    const std::size_t runningLength = strnlen(running, TRunningCode::Capacity);
    add("quibo-server: ");
    add(SignalName(sig));
    if (runningLength > 0) {
        add(" in ");
        add(running, runningLength);
    } else {
        add(" outside app and plug-in code");
    }
    buffer[length++] = '\n';
    buffer[length] = '\0';
    return length;
}

// Only async-signal-safe calls from here on.
void OnFatalSignal(int sig)
{
    char line[TRunningCode::Capacity + 64];
    const std::size_t length = CrashLine(sig, TRunningCode::Now(), line, sizeof line);
    for (std::size_t written = 0; written < length;) {
        const ssize_t n = write(STDERR_FILENO, line + written, length - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The handler was reset on entry: the signal, raised again, ends the
    // process as it would have without us.
    raise(sig);
}
}  // namespace

void qbInstallCrashReport()
{
    // Its own stack, so a stack overflow can still be reported.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    for (int sig : FatalSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigaction(sig, &action, nullptr);
    }
}
