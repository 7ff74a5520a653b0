/*
 * Formats one combined-log line per answered request and hands it to a writer thread that appends
 * batches to the file. Write adds the line to FPending under FMutex and wakes the writer once 64
 * KiB are waiting. The writer otherwise wakes each second, reopens the file when asked or still
 * closed, and writes the batch outside the lock. OpenFile runs only in the constructor, before the
 * thread starts, and then only on the writer thread, so the descriptor the writer copies stays
 * open while it writes unlocked.
 */
#include "AccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
// Gathered lines beyond this are dropped until the writer catches up.
constexpr std::size_t kPendingLimit = 8 << 20;
// The writer wakes for this much, or after the interval below.
constexpr std::size_t kFlushSize = 64 << 10;
constexpr auto kFlushInterval = std::chrono::seconds(1);

// Quotes and backslashes escaped, control bytes as \xHH: a line stays one line.
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    if (text.empty()) out += '-';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
}
}  // namespace

// Empty fields are logged as "-": no peer, an empty request, a note (as "-" in quotes) and a zero
// byte count.
std::string qbAccessLogLine(const THttpServer::TAnswered& answered, std::time_t when)
{
    const THttpConnection& client = answered.Client;
    std::string line = client.PeerAddr().empty() ? "-" : client.PeerAddr();
    std::tm local{};
    localtime_r(&when, &local);
    char time[40];
    std::strftime(time, sizeof time, " - - [%d/%b/%Y:%H:%M:%S %z] ", &local);
    line += time;
    std::string request;
    if (!client.Method.empty()) {
        request = client.Method + " " + client.Path;
        if (!client.Params.empty()) request += "?" + client.Params;
        request += " " + client.Version;
    }
    AppendQuoted(line, request);
    line += ' ' + std::to_string(answered.Status) + ' ';
    line += answered.BytesSent ? std::to_string(answered.BytesSent) : "-";
    line += ' ';
    AppendQuoted(line, answered.Referer);
    line += ' ';
    AppendQuoted(line, answered.UserAgent);
    char took[32];
    // The time taken in seconds to the microsecond: 1.5 ms gives 0.001500.
    std::snprintf(took, sizeof took, " %.6f ", std::chrono::duration<double>(answered.Took).count());
    line += took;
    AppendQuoted(line, client.LogNote);
    line += '\n';
    return line;
}

TAccessLog::TAccessLog(std::filesystem::path file) : FFile(std::move(file))
{
    // Opened before the thread starts, so the constructor's OpenFile cannot race the writer's.
    OpenFile();
    FWriter = std::thread([this] { Run(); });
}

TAccessLog::~TAccessLog()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_one();
    // The writer sees FStop, writes what is pending and returns; only then is the descriptor
    // closed.
    FWriter.join();
    if (FFd >= 0) ::close(FFd);
}

bool TAccessLog::Open(std::string& reason) const
{
    const std::lock_guard lock(FMutex);
    reason = FError;
    return FFd >= 0;
}

void TAccessLog::Write(const THttpServer::TAnswered& answered)
{
    const std::string line = qbAccessLogLine(answered, std::time(nullptr));
    bool wake = false;
    {
        const std::lock_guard lock(FMutex);
        // A line that would push the gathered text past 8 MiB is dropped whole, never cut.
        if (FPending.size() + line.size() > kPendingLimit) return;
        FPending += line;
        wake = FPending.size() >= kFlushSize;
    }
    if (wake) FWake.notify_one();
}

void TAccessLog::Reopen()
{
    {
        const std::lock_guard lock(FMutex);
        FReopen = true;
    }
    FWake.notify_one();
}

// Under FMutex, or before the writer runs.
void TAccessLog::OpenFile()
{
    if (FFd >= 0) ::close(FFd);
    // O_APPEND sends each write to the current end; a new file gets 0640, narrowed by the umask.
    FFd = ::open(FFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    FError = FFd < 0 ? FFile.string() + ": " + std::strerror(errno) : std::string();
}

void TAccessLog::Run()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        // The wait also ends after one second without a notify, so a few lines reach the disk
        // within about a second.
        FWake.wait_for(lock, kFlushInterval,
                       [this] { return FStop || FReopen || FPending.size() >= kFlushSize; });
        if (FReopen || FFd < 0) {
            FReopen = false;
            OpenFile();
        }
        std::string batch;
        batch.swap(FPending);
        // Copied under the lock; the writer is the only thread that replaces FFd.
        const int fd = FFd;
        const bool stop = FStop;
        // The disk is written without the lock: requests keep adding lines.
        lock.unlock();
        for (std::size_t done = 0; fd >= 0 && done < batch.size();) {
            const ssize_t n = ::write(fd, batch.data() + done, batch.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // a full disk: these lines are lost
            done += std::size_t(n);
        }
        lock.lock();
        // Stop is checked only after the last batch is written, so lines gathered before
        // destruction are kept.
        if (stop) return;
    }
}
