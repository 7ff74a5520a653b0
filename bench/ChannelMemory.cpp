// What an open push channel costs the server: a listener in a process of
// its own (an accept-all channel handler, every channel kept) and, from this
// one over loopback, N WebSockets opened, then N long-polls held, then N idle
// keep-alive HTTP connections for comparison. Prints the listener's resident
// memory growth per connection of each kind (kernel socket buffers are not
// resident memory of the process and are not counted).
//   channel_memory [--channels N]
#include "loop/AsioExecutor.h"
#include "net/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kLive[] = "/_quibo/live";

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "channel_memory: %s\n", what.c_str());
    std::exit(1);
}

// The listener's process: writes its port to out, then serves until killed.
[[noreturn]] void Serve(int out)
{
    TAsioExecutor core;
    THttpServer server(core, core.Context());
    server.Settings.Addr = "127.0.0.1";
    server.Settings.Port = 0;
    server.Settings.MaxClientsPerPeer = 0;
    // Held polls are not answered, so nothing paces their connects: a short
    // accept queue would leave connect() waiting on SYN retries.
    server.Settings.ListenBacklog = 4096;
    server.Settings.KeepAliveTimeSec = 3600;
    server.Settings.MaxRequestsKeepAlive = 1000;
    server.Settings.PollHoldSec = 3600;
    std::vector<std::shared_ptr<TPushChannel>> kept;
    server.ChannelPath = [](std::string_view path) { return path == kLive; };
    server.OnChannel = [&](THttpConnection&, THttpGetFlag&, const std::shared_ptr<TPushChannel>& channel) {
        kept.push_back(channel);
    };
    server.OnGetDocument = [](THttpConnection& c, THttpGetFlag& flags) { c.Answer(flags, 200, "text/plain", "ok"); };
    if (server.Start() != 0)
        Die("cannot listen: " + server.LastError());
    const std::uint16_t port = server.LocalPort();
    if (::write(out, &port, sizeof port) != sizeof port)
        Die("cannot report the port");
    ::close(out);
    core.Run();
    std::exit(0);
}

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    Die("no VmRSS for the listener");
}

int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        Die(std::string("connect: ") + std::strerror(errno));
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Sends request and reads the answer's header; its status line.
std::string Ask(int fd, const std::string& request)
{
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        Die("send failed");
    std::string got;
    char buf[1024];
    while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            Die("the listener did not answer");
        got.append(buf, std::size_t(n));
    }
    return got.substr(0, got.find("\r\n"));
}

struct TKind {
    const char* Name;
    std::string Request;
    const char* Expect; // the answer's status line begins so; empty: no answer awaited (a held poll)
};

} // namespace

int main(int argc, char** argv)
{
    int count = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--channels") == 0 && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else
            Die("usage: channel_memory [--channels N]");
    }
    if (count < 1)
        Die("--channels must be at least 1");
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < rlim_t(count) * 3 + 64)
        Die("too few file descriptors for " + std::to_string(count) + " of each kind");

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        Die("pipe");
    const pid_t child = ::fork();
    if (child < 0)
        Die("fork");
    if (child == 0) {
        ::close(pipeFds[0]);
        Serve(pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::uint16_t port = 0;
    if (::read(pipeFds[0], &port, sizeof port) != sizeof port)
        Die("the listener did not start");

    const std::string host = "127.0.0.1:" + std::to_string(port);
    const TKind kinds[] = {
        {"WebSocket channel",
         "GET " + std::string(kLive) + "?ws HTTP/1.1\r\nHost: " + host +
             "\r\nOrigin: http://" + host +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "HTTP/1.1 101"},
        {"long-poll held", "GET " + std::string(kLive) + "?poll HTTP/1.1\r\nHost: " + host + "\r\n\r\n", ""},
        {"idle HTTP keep-alive", "GET /x HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "HTTP/1.1 200"},
    };
    std::vector<int> open;
    // Warm up: a few of each, so that first-time allocations are not charged.
    for (const auto& kind : kinds)
        for (int i = 0; i < 20; ++i) {
            open.push_back(Connect(port));
            if (*kind.Expect && Ask(open.back(), kind.Request).rfind(kind.Expect, 0) != 0)
                Die(std::string(kind.Name) + ": unexpected answer");
            if (!*kind.Expect)
                ::send(open.back(), kind.Request.data(), kind.Request.size(), MSG_NOSIGNAL);
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::printf("| connection | open | listener RSS growth | per connection |\n|---|---|---|---|\n");
    for (const auto& kind : kinds) {
        const long before = ResidentKiB(child);
        for (int i = 0; i < count; ++i) {
            open.push_back(Connect(port));
            if (*kind.Expect) {
                const std::string status = Ask(open.back(), kind.Request);
                if (status.rfind(kind.Expect, 0) != 0)
                    Die(std::string(kind.Name) + ": " + status);
            } else {
                ::send(open.back(), kind.Request.data(), kind.Request.size(), MSG_NOSIGNAL);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const long after = ResidentKiB(child);
        std::printf("| %s | %d | %ld KiB | %.2f KiB |\n", kind.Name, count, after - before,
                    double(after - before) / count);
        std::fflush(stdout);
    }
    for (int fd : open)
        ::close(fd);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return 0;
}
