/*
 * Builds and delivers the monitor's message. The socket path comes from the environment, the text
 * is framed into bytes, and the sender connects, checks that the peer runs as our user, writes the
 * whole message and waits for the one-byte receipt. Each text opens its own connection and closes
 * it again. Any failure on the way drops the text without a word.
 */
#include "Monitor.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <quibo/Utf16.h>

std::filesystem::path qbMonitorSocketPath()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "TMsgMonitor";
    // The user id in the folder name keeps each user's monitor socket apart from the others'.
    return std::filesystem::temp_directory_path() / ("quibo-monitor-" + std::to_string(getuid())) / "TMsgMonitor";
}

std::string qbMonitorMessage(std::string_view text)
{
    const std::u16string units = Utf8ToUtf16(text);
    // Counts bytes, not code units: for "ab" there are 2 units, so 2*2+1 = 5.
    const std::uint32_t count = static_cast<std::uint32_t>(2 * units.size() + 1);
    // The 8-byte data word stays 0; bytes 8 to 11 take the count, least significant byte first.
    std::string message(12, '\0');
    for (int i = 0; i < 4; ++i) message[8 + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
    for (char16_t unit : units) {
        message += static_cast<char>(unit & 0xFF);
        message += static_cast<char>(unit >> 8);
    }
    // Only one terminator byte is sent, so the text's 2n bytes plus this one match the count of
    // 2n+1.
    message += '\0';  // the first byte of the terminator
    return message;
}

void qbSendToMonitor(std::string_view text)
{
    const auto path = qbMonitorSocketPath().string();
    sockaddr_un address{};
    // sun_path must also hold the terminating NUL, so a path that fills it is not sent at all.
    if (path.size() >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const timeval timeout{1, 0};
    // Together with the receive timeout, this bounds each blocking send and the receipt wait to
    // one second.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    // Only a monitor of our own user gets the texts.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == getuid()) {
        const std::string message = qbMonitorMessage(text);
        std::size_t sent = 0;
        while (sent < message.size()) {
            // MSG_NOSIGNAL makes a monitor that closes early give an error here rather than
            // SIGPIPE.
            const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        char receipt;
        // The receipt is awaited only after a full send, and its value is not read.
        if (sent == message.size()) (void)!recv(fd, &receipt, 1, 0);
    }
    close(fd);
}
