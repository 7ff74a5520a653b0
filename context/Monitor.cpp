#include "Monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <quibo/Utf16.h>

#include "LogLine.h"
#include "NodeFiles.h"

std::filesystem::path qbMonitorSocketPath(std::optional<std::uint32_t> node)
{
    const auto name = qbNodeFile("TMsgMonitor", node);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / name;
    return std::filesystem::temp_directory_path() / ("quibo-monitor-" + std::to_string(getuid())) / name;
}

std::optional<std::string> qbMonitorFolderProblem(const std::filesystem::path& folder)
{
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) return folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
    if (info.st_uid != getuid()) return folder.string() + " belongs to another user";
    if ((info.st_mode & 0777) != 0700) return folder.string() + " is open to others (its mode must be 0700)";
    return std::nullopt;
}

std::string qbMonitorMessage(std::string_view text)
{
    const std::u16string units = Utf8ToUtf16(text);
    const std::uint32_t count = static_cast<std::uint32_t>(2 * units.size() + 1);
    std::string message(12, '\0');
    for (int i = 0; i < 4; ++i) message[8 + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
    for (char16_t unit : units) {
        message += static_cast<char>(unit & 0xFF);
        message += static_cast<char>(unit >> 8);
    }
    message += '\0';  // the first byte of the terminator
    return message;
}

TMonitorChannel::TMonitorChannel(std::filesystem::path socketPath, TMonitorLimits limits, TReport onRefused)
    : FSocketPath(std::move(socketPath)),
      FLimits(limits),
      FOnRefused(onRefused ? std::move(onRefused) : TReport([](const std::string& reason) {
          qbLog(ELogLevel::Warning, "Monitor channel off: " + reason);
      })),
      // One text at a time, and the stop sends no more: a server going down
      // does not wait on the monitor.
      FWriter({.MostLines = limits.Texts, .MostBytes = limits.Bytes, .BatchLines = 1, .WriteQueuedAtStop = false},
              [this](const std::vector<std::string>& texts, std::stop_token stop) {
                  for (const auto& text : texts) Deliver(text, stop);
              })
{
}

void TMonitorChannel::Send(std::string_view text)
{
    FWriter.Push(text);
}

std::uint64_t TMonitorChannel::Dropped() const
{
    return FWriter.Dropped();
}

// Waits for the socket to be ready, the stop signal or the time limit; true
// only when the socket is ready.
bool TMonitorChannel::WaitFor(int fd, short events, int stopFd) const
{
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    int result;
    do {
        result = poll(fds, 2, static_cast<int>(FLimits.Wait.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & events);
}

void TMonitorChannel::Deliver(const std::string& text, std::stop_token stop)
{
    // Checked at every text: the folder may change while the server runs.
    if (const auto problem = qbMonitorFolderProblem(FSocketPath.parent_path())) {
        // No folder at all is the usual case of no monitor running.
        std::error_code error;
        const bool absent = !std::filesystem::exists(FSocketPath.parent_path(), error) && !error;
        if (!FRefused && !absent) FOnRefused(*problem);
        FRefused = !absent;
        return;
    }
    FRefused = false;

    const auto path = FSocketPath.string();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // Without it a wait on the monitor could outlast the stop: the text is let go.
    const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        const std::stop_callback wake(stop, [stopFd] {
            const std::uint64_t one = 1;
            (void)!write(stopFd, &one, sizeof one);
        });
        // A Unix socket connects at once or not at all: a monitor whose backlog
        // is full (stopped, or busy) answers EAGAIN, and the text is let go.
        ucred peer{};
        socklen_t peerSize = sizeof peer;
        // Only a monitor of our own user gets the texts.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == getuid()) {
            const std::string message = qbMonitorMessage(text);
            std::size_t sent = 0;
            while (sent < message.size() && WaitFor(fd, POLLOUT, stopFd)) {
                const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            char receipt;
            if (sent == message.size() && WaitFor(fd, POLLIN, stopFd)) (void)!recv(fd, &receipt, 1, 0);
        }
        close(fd);
    }
    close(stopFd);
}
