#pragma once
// The real server program, run headless from a base folder of the test's
// own: the binary and the SDK library are copied in, so the test lays out
// vcls/, apps/, config.json and static files as it likes.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"

class TServerProcess {
public:
    TServerProcess();
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    const std::filesystem::path& Base() const { return FBase.Path(); }
    void WriteFile(const std::filesystem::path& relative, const std::string& content) const;
    std::string ReadFile(const std::filesystem::path& relative) const;
    // Copies a built test plug-in ("vcls/qbtbutton.so", "apps/testapp.so").
    void AddPlugin(const std::filesystem::path& builtRelative, const std::filesystem::path& asRelative = {}) const;

    // Starts with these positional arguments (port "0" by default) and waits
    // until it says it listens, or that it cannot, or has exited. True when
    // it listens.
    bool Start(std::vector<std::string> args = {"0"});
    // Start in two steps, for a test that acts while the server starts:
    // Launch runs the program and returns; AwaitListening is the rest of Start.
    bool Launch(std::vector<std::string> args = {"0"});
    bool AwaitListening();
    // Trace on from the start.
    void SetDebug(bool on) { FDebug = on; }
    // With the console window (on Qt's offscreen platform) instead of headless.
    void SetWindow(bool on) { FWindow = on; }
    // SIGINT (which closes at once, with no drain), then waits; the exit status.
    int Stop();
    bool Running() const { return FPid > 0; }
    // Waits up to timeout for the server to end by itself; then its wait
    // status (WIFSIGNALED, WTERMSIG), kept for ExitStatus().
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The exit code in a wait status; nothing for none or a death by signal.
    static std::optional<int> ExitCode(std::optional<int> status);
    // The wait status once the process ended by itself (also during Start).
    std::optional<int> ExitStatus() const { return FExitStatus; }
    pid_t Pid() const { return FPid; }
    // Resident memory of the running server in KiB; -1 when unknown.
    long ResidentKiB() const;
    // The most resident memory the server has had so far, in KiB; -1 when unknown.
    long PeakKiB() const;

    // A full disk, as far as the server can tell: its writes past `bytes` in
    // any one file fail (the server ignores SIGXFSZ). RLIM_INFINITY lifts it.
    bool LimitFileSize(rlim_t bytes) const;

    std::uint16_t Port() const { return FPort; }
    // Everything the server wrote to standard output and error so far.
    const std::string& Output();
    // The same with each line's timestamp and level taken off, for checks
    // that read several lines in a row.
    std::string Messages();

private:
    void Drain(int timeoutMs);

    TTempFolder FBase;
    pid_t FPid = -1;
    int FOut = -1;
    std::uint16_t FPort = 0;
    bool FDebug = false;
    bool FWindow = false;
    std::string FOutput;
    std::size_t FStartedAt = 0;  // where the latest start's output begins
    std::optional<int> FExitStatus;
};
