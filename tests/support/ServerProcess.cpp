/*
 * Runs the built server binary as a child process in the test's own base folder and collects
 * everything it prints. The constructor copies the binary and its SDK libraries there; WriteFile
 * and AddPlugin prepare files before Start. Start forks with stdout and stderr on one pipe, then
 * waits for the listening line and reads the port from it. Stop interrupts the child and returns
 * its exit code. Waiting loops call Drain, which appends pipe data to FOutput, so the pipe is read
 * while the test waits.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

TServerProcess::TServerProcess()
{
    const fs::path built(QUIBO_BASE_DIR);
    fs::copy_file(built / "quibo-server", Base() / "quibo-server");
    for (const auto& entry : fs::directory_iterator(built))
        if (entry.path().filename().string().starts_with("libquibo_sdk.so"))
            fs::copy(entry.path(), Base() / entry.path().filename(), fs::copy_options::copy_symlinks);
    fs::create_directory(Base() / "vcls");
}

TServerProcess::~TServerProcess()
{
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) close(FOut);
}

void TServerProcess::WriteFile(const fs::path& relative, const std::string& content) const
{
    fs::create_directories((Base() / relative).parent_path());
    std::ofstream(Base() / relative, std::ios::binary) << content;
}

std::string TServerProcess::ReadFile(const fs::path& relative) const
{
    std::ifstream in(Base() / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void TServerProcess::AddPlugin(const fs::path& builtRelative, const fs::path& asRelative) const
{
    // asRelative installs under another name, as when testapp.so becomes apps/demo.so.
    const fs::path target = Base() / (asRelative.empty() ? builtRelative : asRelative);
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(QUIBO_TEST_BASE_DIR) / builtRelative, target, fs::copy_options::overwrite_existing);
}

bool TServerProcess::Start(std::vector<std::string> args)
{
    return Launch(std::move(args)) && AwaitListening();
}

bool TServerProcess::Launch(std::vector<std::string> args)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const std::string program = (Base() / "quibo-server").string();
    std::vector<std::string> all{program};
    if (!FWindow) all.push_back("--headless");
    if (FDebug) all.push_back("--debug");
    all.insert(all.end(), args.begin(), args.end());
    FPid = fork();
    if (FPid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        // A write past the file size limit fails instead of ending the server.
        signal(SIGXFSZ, SIG_IGN);
        // The monitor channel stays inside the test's folder.
        setenv("XDG_RUNTIME_DIR", Base().c_str(), 1);
        if (FWindow) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv;
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its write end, so the read end sees end of file once the child and its
    // copies are gone.
    close(pipeFds[1]);
    if (FOut >= 0) close(FOut);
    FOut = pipeFds[0];
    // New output is appended after earlier runs' output, so this offset marks where the current
    // run begins.
    FStartedAt = FOutput.size();
    return FPid > 0;
}

bool TServerProcess::AwaitListening()
{
    if (FPid <= 0) return false;
    static const std::regex listening("listening on port ([0-9]+)");
    // A failed prefetch or listen is said before the server ends; no need
    // to wait for the end.
    static const std::regex failed("Prefetch failed|未正常启动");
    // Only this start's output counts: an earlier run's lines stay in FOutput.
    const std::size_t from = FStartedAt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        Drain(100);
        std::smatch match;
        const auto begin = FOutput.cbegin() + static_cast<std::ptrdiff_t>(from);
        if (std::regex_search(begin, FOutput.cend(), match, listening)) {
            FPort = static_cast<std::uint16_t>(std::stoi(match[1]));
            return true;
        }
        if (std::regex_search(begin, FOutput.cend(), failed)) return false;
        int status = 0;
        // A child that ended without either line is reaped here. Its status is kept for
        // WaitForExit and its last output is read.
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            FExitStatus = status;
            Drain(0);
            return false;
        }
    }
    return false;
}

bool TServerProcess::LimitFileSize(rlim_t bytes) const
{
    rlimit limit{};
    if (FPid <= 0 || prlimit(FPid, RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
    // The soft limit is capped at the hard limit, since setting it above the hard limit would make
    // prlimit fail.
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    return prlimit(FPid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

int TServerProcess::Stop()
{
    if (FPid <= 0) return -1;
    kill(FPid, SIGINT);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (waitpid(FPid, &status, WNOHANG) == 0) {
        // A child still running 15 s after SIGINT is killed, so this wait has a bound.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
            break;
        }
        Drain(50);
    }
    FPid = -1;
    Drain(0);
    // A child ended by a signal, SIGKILL included, gives -1, as does calling Stop with no child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> TServerProcess::ExitCode(std::optional<int> status)
{
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

std::optional<int> TServerProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (FPid > 0) {
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            FExitStatus = status;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        Drain(50);
    }
    // If AwaitListening already reaped the child, FPid is -1, the loop is skipped and the status
    // stored then is returned.
    Drain(0);
    return FExitStatus;
}

const std::string& TServerProcess::Output()
{
    Drain(0);
    return FOutput;
}

std::string TServerProcess::Messages()
{
    // Matches a leading UTC timestamp with milliseconds and an uppercase level, such as
    // "2000-01-01T00:00:00.000Z INFO ", which is removed from each line.
    static const std::regex prefix("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z [A-Z]+ ");
    std::string text;
    std::istringstream lines(Output());
    for (std::string line; std::getline(lines, line);) text += std::regex_replace(line, prefix, "") + '\n';
    return text;
}

void TServerProcess::Drain(int timeoutMs)
{
    if (FOut < 0) return;
    pollfd fd{FOut, POLLIN, 0};
    char buffer[4096];
    while (poll(&fd, 1, timeoutMs) > 0) {
        const ssize_t n = read(FOut, buffer, sizeof buffer);
        if (n <= 0) break;
        FOutput.append(buffer, static_cast<std::size_t>(n));
        // Only the first poll waits timeoutMs. After data arrives, polling with 0 empties what is
        // there without waiting again; end of file or an error ends the loop.
        timeoutMs = 0;
    }
}

namespace {
// A "Name:  123 kB" line of the process's status, in KiB; -1 when unknown.
long StatusKiB(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    return -1;
}
}  // namespace

long TServerProcess::ResidentKiB() const
{
    return StatusKiB(FPid, "VmRSS");
}

long TServerProcess::PeakKiB() const
{
    return StatusKiB(FPid, "VmHWM");
}
