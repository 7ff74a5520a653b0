// quibo-monitor [--node=N]: prints every text the server (node N of several)
// sends to its monitor channel.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <quibo/Utf16.h>

#include "CommandLine.h"
#include "Monitor.h"
#include "ShuntNumber.h"

namespace {
// recv on a stream socket may return fewer bytes than asked, so this loops until all are read. A
// close (0) or an error (negative) returns false, and a partly read message is dropped.
bool ReadFully(int fd, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, buffer + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one message; the text is the byte count halved, rounded down.
bool Receive(int fd, std::string& text)
{
    char header[12];
    if (!ReadFully(fd, header, sizeof header)) return false;
    std::uint32_t count = 0;
    // Bytes 8 to 11 of the 12-byte header hold the payload byte count, low byte first. For
    // example, 10 00 00 00 gives 16 bytes, which is 8 UTF-16 units.
    for (int i = 3; i >= 0; --i) count = (count << 8) | static_cast<unsigned char>(header[8 + i]);
    // Counts above 64 MiB (67108864) end the connection before anything is allocated.
    if (count > (64u << 20)) return false;
    std::string bytes(count, '\0');
    if (!ReadFully(fd, bytes.data(), count)) return false;
    // Units are little-endian byte pairs; an odd last byte is read but dropped, so a count of 5
    // gives 2 units.
    std::u16string units(count / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    text = Utf16ToUtf8(units);
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    // Without this, writing to a client that already closed would end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::optional<std::uint32_t> node;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only "--node=N" is accepted; when it is given more than once, the last one wins.
        const auto number = arg.starts_with("--node=") ? qbParseDecimal(arg.substr(7)) : std::nullopt;
        if (!number || *number < 1 || static_cast<std::uint32_t>(*number) > qbMaxNode) {
            std::fprintf(stderr, "usage: quibo-monitor [--node=N]  (N from 1 to %u)\n", qbMaxNode);
            return 2;
        }
        node = static_cast<std::uint32_t>(*number);
    }
    const auto path = qbMonitorSocketPath(node);
    // The server sends only into a folder of ours that no one else may
    // enter; made so here when it is not there yet.
    if (::mkdir(path.parent_path().c_str(), 0700) == 0) ::chmod(path.parent_path().c_str(), 0700);  // whatever the umask
    if (const auto problem = qbMonitorFolderProblem(path.parent_path())) {
        std::fprintf(stderr, "quibo-monitor: %s\n", problem->c_str());
        return 1;
    }
    ::unlink(path.c_str());
    sockaddr_un address{};
    // sun_path must also hold the terminating NUL.
    if (path.string().size() >= sizeof address.sun_path) return 1;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The socket file is created with owner-only access; the old mask is restored right after.
    const mode_t previous = umask(0077);
    const bool bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(previous);
    if (!bound || listen(listener, 16) != 0) {
        std::perror("quibo-monitor");
        return 1;
    }
    std::fprintf(stderr, "quibo-monitor listening on %s\n", path.c_str());
    for (;;) {
        // A failed accept is skipped. Each connection carries one message, which is acknowledged
        // with a single 0x01 byte once it is printed.
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::string text;
        if (Receive(client, text)) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
            (void)!send(client, "\x01", 1, MSG_NOSIGNAL);
        }
        close(client);
    }
}
