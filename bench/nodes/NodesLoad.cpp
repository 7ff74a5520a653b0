// The click load of bench/nodes.sh: pages of the load app opened through a
// proxy, then clicked as fast as the proxy answers, for a proxy in front of
// one node and one in front of two, in turns. One thread drives a few
// keep-alive connections with clicks pipelined on each, so that the client
// takes little of the cores the servers and the proxy share.
//
//   nodes_load PORT1 PORT2 [--seconds S] [--rounds R] [--servers PID,...] [--proxies PID,...]
//
// PORT1: the proxy in front of one node, PORT2: in front of two. The CPU of
// the server and proxy processes named is counted per click.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "LoadClient.h"

using namespace load;

namespace {
constexpr int kConnections = 16;  // to the proxy, all driven by one thread
constexpr int kDepth = 4;         // clicks in flight on each
constexpr int kPages = 64;

struct TPage {
    std::string Click;  // the whole request, with the page's number for the proxy
};

std::vector<pid_t> Pids(const std::string& list)
{
    std::vector<pid_t> pids;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) pids.push_back(static_cast<pid_t>(std::stol(item)));
    return pids;
}

double CpuOf(const std::vector<pid_t>& pids)
{
    double seconds = 0;
    for (pid_t pid : pids) seconds += CpuSeconds(pid);
    return seconds;
}

double OwnCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Pages opened through the proxy: the proxy spreads them over its nodes,
// and each click names its page's node as a browser's does.
bool OpenPages(std::uint16_t proxy, const std::string& form, std::vector<TPage>& pages, std::vector<int>& perNode)
{
    TClient client(proxy);
    for (int i = 0; i < kPages; ++i) {
        const auto init = client.Ask(InitPath(form));
        const std::string handle = Ok(init) ? SessionHandle(init->Body) : "";
        const std::string number = Ok(init) ? PageNumber(init->Body) : "";
        if (handle.empty() || number.empty()) {
            std::fprintf(stderr, "init through port %u failed (status %d)\n", proxy, init ? init->Status : 0);
            return false;
        }
        const std::size_t node = std::stoul(number) / 10000;
        if (perNode.size() <= node) perNode.resize(node + 1);
        ++perNode[node];
        pages.push_back({GetRequest(ClickPath(handle), "shuntflag: " + number + "\r\n")});
    }
    return true;
}

struct TRound {
    double ClicksPerSecond = 0, ServerUs = 0, ProxyUs = 0, ClientUs = 0;
    long Failed = 0;
};

int Connect(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// One keep-alive connection with its clicks in flight; answers are told
// apart by the end of their header and their Content-Length alone.
struct TConnection {
    int Fd = -1;
    std::string In;
    int InFlight = 0;
    std::size_t Next = 0;  // the page it clicks next

    // Sends clicks until kDepth are in flight; false when the connection failed.
    bool Fill(const std::vector<TPage>& pages, std::size_t stride)
    {
        std::string batch;
        for (; InFlight < kDepth; ++InFlight, Next += stride) batch += pages[Next % pages.size()].Click;
        for (std::size_t sent = 0; sent < batch.size();) {
            const ssize_t n = send(Fd, batch.data() + sent, batch.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EAGAIN) continue;  // a few hundred bytes: the buffer takes them at once
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Takes the whole answers read so far; false when one is not understood.
    bool Take(long& ok, long& failed)
    {
        for (;;) {
            const std::size_t end = In.find("\r\n\r\n");
            if (end == std::string::npos) return true;
            const std::size_t length = In.find("Content-Length: ");
            if (length == std::string::npos || length > end) return false;
            const std::size_t whole = end + 4 + std::stoul(In.substr(length + 16, 12));
            if (In.size() < whole) return true;
            (In.compare(0, 12, "HTTP/1.1 200") == 0 ? ok : failed)++;
            In.erase(0, whole);
            --InFlight;
        }
    }
};

// Clicks for `seconds` after a short warm-up; what each click cost whom.
TRound Round(std::uint16_t proxy, const std::vector<TPage>& pages, double seconds, const std::vector<pid_t>& servers,
             const std::vector<pid_t>& proxies)
{
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    std::vector<TConnection> connections(kConnections);
    long ok = 0, failed = 0;
    const auto open = [&](std::size_t i) {
        TConnection& c = connections[i];
        if (c.Fd >= 0) close(c.Fd);
        failed += c.InFlight;
        c = {Connect(proxy), {}, 0, c.Next ? c.Next : i};
        epoll_event event{EPOLLIN, {.u64 = i}};
        return c.Fd >= 0 && epoll_ctl(poller, EPOLL_CTL_ADD, c.Fd, &event) == 0 && c.Fill(pages, kConnections);
    };
    for (std::size_t i = 0; i < connections.size(); ++i)
        if (!open(i)) std::fprintf(stderr, "cannot connect to port %u\n", proxy);

    const auto begin = std::chrono::steady_clock::now();
    const auto from = begin + std::chrono::milliseconds(500);
    const auto until = from + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    bool measuring = false;
    long ok0 = 0, failed0 = 0;
    double server0 = 0, proxy0 = 0, client0 = 0;
    std::string buffer(1 << 16, '\0');
    epoll_event events[kConnections];
    for (auto now = begin; now < until; now = std::chrono::steady_clock::now()) {
        if (!measuring && now >= from) {
            measuring = true;
            ok0 = ok, failed0 = failed;
            server0 = CpuOf(servers), proxy0 = CpuOf(proxies), client0 = OwnCpu();
        }
        const int ready = epoll_wait(poller, events, kConnections, 100);
        for (int e = 0; e < ready; ++e) {
            const std::size_t i = events[e].data.u64;
            TConnection& c = connections[i];
            ssize_t n;
            while ((n = recv(c.Fd, buffer.data(), buffer.size(), 0)) > 0) c.In.append(buffer.data(), static_cast<std::size_t>(n));
            const bool closed = n == 0 || (n < 0 && errno != EAGAIN);
            if (!c.Take(ok, failed) || closed || !c.Fill(pages, kConnections)) open(i);
        }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const long clicks = ok - ok0;
    const double perClick = clicks > 0 ? 1e6 / static_cast<double>(clicks) : 0;
    TRound round;
    round.ServerUs = (CpuOf(servers) - server0) * perClick;
    round.ProxyUs = (CpuOf(proxies) - proxy0) * perClick;
    round.ClientUs = (OwnCpu() - client0) * perClick;
    round.ClicksPerSecond = static_cast<double>(clicks) / took;
    round.Failed = failed - failed0;
    for (auto& c : connections)
        if (c.Fd >= 0) close(c.Fd);
    close(poller);
    return round;
}

// The round of median clicks per second, with the failures of all rounds.
TRound Median(std::vector<TRound> rounds)
{
    long failed = 0;
    for (const auto& round : rounds) failed += round.Failed;
    std::sort(rounds.begin(), rounds.end(), [](const TRound& a, const TRound& b) { return a.ClicksPerSecond < b.ClicksPerSecond; });
    TRound median = rounds[rounds.size() / 2];
    median.Failed = failed;
    return median;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: nodes_load PORT1 PORT2 [--seconds S] [--rounds R] [--servers PID,...] [--proxies PID,...]\n");
        return 2;
    }
    const std::uint16_t ports[2] = {static_cast<std::uint16_t>(std::atoi(argv[1])), static_cast<std::uint16_t>(std::atoi(argv[2]))};
    double seconds = 3;
    int rounds = 5;
    std::vector<pid_t> servers, proxies;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--seconds") seconds = std::stod(value);
        else if (option == "--rounds") rounds = std::max(1, std::stoi(value));
        else if (option == "--servers") servers = Pids(value);
        else if (option == "--proxies") proxies = Pids(value);
    }

    // The small page of the load app, and the one with 200 edits, whose
    // click asks more of the server against the same work of nginx.
    const char* forms[] = {"small", "edits200"};
    std::vector<TPage> pages[2][2];
    for (int form = 0; form < 2; ++form) {
        std::vector<int> perNode[2];
        for (int setup = 0; setup < 2; ++setup)
            if (!OpenPages(ports[setup], forms[form], pages[form][setup], perNode[setup])) return 1;
        if (std::count_if(perNode[1].begin(), perNode[1].end(), [](int n) { return n > 0; }) != 2) {
            std::fprintf(stderr, "the pages through port %u did not spread over two nodes\n", ports[1]);
            return 1;
        }
    }
    // In turns, so that what else runs on the machine weighs on both alike.
    std::vector<TRound> results[2][2];
    for (int r = 0; r < rounds; ++r)
        for (int form = 0; form < 2; ++form)
            for (int setup = 0; setup < 2; ++setup)
                results[form][setup].push_back(Round(ports[setup], pages[form][setup], seconds, servers, proxies));

    std::printf("%d rounds of %.1f s each, one client thread, %d connections with %d clicks in flight on each, %d pages per setup\n",
                rounds, seconds, kConnections, kDepth, kPages);
    std::printf("| page | setup | clicks/s (median) | server CPU per click | nginx CPU per click | client CPU per click | failed | against 1 node |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    long failed = 0;
    std::string bounds;
    for (int form = 0; form < 2; ++form) {
        const TRound one = Median(results[form][0]), two = Median(results[form][1]);
        for (const auto& [name, round] : {std::pair{"1 node", one}, std::pair{"2 nodes", two}}) {
            std::printf("| %s | %s behind nginx | %.0f | %.1f µs | %.1f µs | %.1f µs | %ld | %.2f× |\n", forms[form], name,
                        round.ClicksPerSecond, round.ServerUs, round.ProxyUs, round.ClientUs, round.Failed,
                        one.ClicksPerSecond > 0 ? round.ClicksPerSecond / one.ClicksPerSecond : 0);
            failed += round.Failed;
        }
        // What two idle cores allow at the CPU per click measured: one node
        // is held to its one core, and every setup to both cores for the
        // server, nginx and the client together.
        const double all = two.ServerUs + two.ProxyUs + two.ClientUs;
        if (two.ServerUs > 0 && all > 0)
            bounds += std::string(bounds.empty() ? "" : ", ") + forms[form] + " " +
                      std::to_string(2e6 / all / std::min(1e6 / two.ServerUs, 2e6 / all)).substr(0, 4) + "×";
    }
    std::printf("at most on 2 idle cores, from the CPU per click of 2 nodes: %s\n", bounds.c_str());
    return failed > 0 ? 1 : 0;
}
