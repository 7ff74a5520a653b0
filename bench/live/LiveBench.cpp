// Live-page benchmark: the real server on loopback with the app of
// bench/live/, every figure set against one measured in the same run.
//
//   live_bench [--channels N] [vcls folder]
//
// 1. Click latency on one page, clicks back to back from one client: first
//    with nothing else running, then while four other pages each run a
//    three-second job on the workers.
// 2. What a push costs the server: a click on one page that changes another
//    page, whose update goes out over its WebSocket, against a click on a
//    page that changes that page itself, whose reply carries the same
//    update, and a click that changes nothing.
// 3. N pages (10,000 by default) with open channels: the server's memory per
//    channel beyond the sessions, and how long one change made to every form
//    takes until every page has it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "HttpTestClient.h"
#include "LoadClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
using namespace load;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "live_bench: %s\n", what.c_str());
    std::exit(1);
}

class TBench {
public:
    explicit TBench(const fs::path& vcls)
    {
        for (const auto& entry : fs::directory_iterator(vcls))
            fs::copy_file(entry.path(), FServer.Base() / "vcls" / entry.path().filename());
        fs::create_directories(FServer.Base() / "apps");
        fs::copy_file(fs::path(QUIBO_LIVE_APP), FServer.Base() / "apps/live.so");
        // Every page here comes from one peer; the accept queue takes the
        // channels' handshakes as they come.
        FServer.WriteFile("config.json", R"({"port":0,"maxclientsperpeer":0})");
        if (!FServer.Start()) Fail("the server did not start:\n" + FServer.Output());
        FClient.Port = FServer.Port();
    }

    TServerProcess& Server() { return FServer; }
    TClient& Client() { return FClient; }

    std::string NewPage()
    {
        const auto response = FClient.Ask(InitPath("live", ""));
        const std::string handle = Ok(response) ? SessionHandle(response->Body) : std::string();
        if (handle.empty()) Fail("init failed: " + (response ? response->Body.substr(0, 300) : std::string("no answer")) + "\n" + FServer.Output());
        return handle;
    }

    std::vector<std::string> NewPages(std::size_t count)
    {
        std::vector<std::string> handles;
        while (handles.size() < count) handles.push_back(NewPage());
        return handles;
    }

    // The reply's body; fails the run on any other answer.
    std::string Click(const std::string& handle, const std::string& button)
    {
        const auto response = FClient.Ask(ClickPath(handle, button));
        if (!Ok(response)) Fail("a click on " + button + " failed");
        return response->Body;
    }

    // Server CPU time in ns, every thread's run time as the scheduler counts
    // it (finer than the clock ticks of /proc/<pid>/stat).
    double CpuNs() const
    {
        double ns = 0;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(FServer.Pid()) + "/task")) {
            std::ifstream stat(task.path() / "schedstat");
            double run = 0;
            if (stat >> run) ns += run;
        }
        return ns;
    }

    // True while background work is queued or runs.
    bool Busy()
    {
        const auto response = FClient.Ask("/_quibo/metrics");
        if (!Ok(response)) Fail("no metrics");
        return response->Body.find("\nquibo_background_running 0\n") == std::string::npos ||
               response->Body.find("\nquibo_background_queued 0\n") == std::string::npos;
    }

private:
    TServerProcess FServer;
    TClient FClient{0};
};

// Push channels of many pages, read on a thread of their own; counts what
// arrives and when each page last heard something.
class TChannels {
public:
    explicit TChannels(std::uint16_t port) : FPort(port) {}
    ~TChannels()
    {
        FIo.stop();
        if (FReader.joinable()) FReader.join();
    }

    // Opens a channel for each page, one handshake at a time, then reads all.
    void Open(const std::vector<std::string>& handles)
    {
        const std::string host = "127.0.0.1:" + std::to_string(FPort);
        for (const auto& handle : handles) {
            auto page = std::make_unique<TPage>(FIo);
            boost::system::error_code ec;
            page->Ws.next_layer().connect({net::ip::make_address("127.0.0.1"), FPort}, ec);
            page->Ws.set_option(websocket::stream_base::decorator(
                [&host](websocket::request_type& req) { req.set(boost::beast::http::field::origin, "http://" + host); }));
            if (!ec) page->Ws.handshake(host, "/_quibo/live?i=" + handle + "&n=0", ec);
            if (ec) Fail("channel " + std::to_string(FPages.size()) + ": " + ec.message());
            FPages.push_back(std::move(page));
        }
        FLast.assign(FPages.size(), Clock::time_point());
        for (std::size_t i = 0; i < FPages.size(); ++i) Read(i);
        FReader = std::thread([this] { FIo.run(); });
    }

    std::size_t Received() const { return FReceived; }
    std::size_t Bytes() const { return FBytes; }
    // Waits until count messages arrived in all; false after limit.
    bool AwaitReceived(std::size_t count, Clock::duration limit = 5s) const
    {
        const auto until = Clock::now() + limit;
        while (FReceived < count)
            if (Clock::now() > until) return false;
        return true;
    }
    // When each page last heard something; read once the count is reached.
    const std::vector<Clock::time_point>& Last() const { return FLast; }

private:
    struct TPage {
        explicit TPage(net::io_context& io) : Ws(io) {}
        websocket::stream<net::ip::tcp::socket> Ws;
        boost::beast::flat_buffer Buffer;
    };

    void Read(std::size_t i)
    {
        FPages[i]->Ws.async_read(FPages[i]->Buffer, [this, i](boost::system::error_code ec, std::size_t bytes) {
            if (ec) return;
            FLast[i] = Clock::now();
            FPages[i]->Buffer.clear();
            FBytes += bytes;
            ++FReceived;
            Read(i);
        });
    }

    std::uint16_t FPort;
    net::io_context FIo;
    std::vector<std::unique_ptr<TPage>> FPages;
    std::vector<Clock::time_point> FLast;
    std::atomic<std::size_t> FReceived{0}, FBytes{0};
    std::thread FReader;
};

// Latencies of clicks on one page, back to back, for a while.
std::vector<double> ClickFor(TBench& bench, const std::string& handle, Clock::duration length)
{
    std::vector<double> waits;
    const auto until = Clock::now() + length;
    while (Clock::now() < until) {
        const auto start = Clock::now();
        bench.Click(handle, "Mine");
        waits.push_back(Ms(Clock::now() - start));
    }
    return waits;
}

// Clicks until no background work is left; their latencies.
std::vector<double> ClickWhileBusy(TBench& bench, const std::string& handle)
{
    std::vector<double> waits;
    while (bench.Busy()) {
        const auto more = ClickFor(bench, handle, 200ms);
        waits.insert(waits.end(), more.begin(), more.end());
    }
    return waits;
}

void ClickLatencyWithJobs(const fs::path& vcls)
{
    TBench bench(vcls);
    const std::string page = bench.NewPage();
    const auto jobPages = bench.NewPages(4);
    ClickFor(bench, page, 500ms);  // warm up
    // Idle and busy times take turns, so that whatever else the machine
    // does weighs on both alike.
    std::vector<double> idle, busy;
    for (int turn = 0; turn < 3; ++turn) {
        const auto quiet = ClickFor(bench, page, 2s);
        idle.insert(idle.end(), quiet.begin(), quiet.end());
        for (const auto& jobPage : jobPages) bench.Click(jobPage, "Job");
        const auto loaded = ClickWhileBusy(bench, page);
        busy.insert(busy.end(), loaded.begin(), loaded.end());
    }
    const auto row = [](const char* name, const std::vector<double>& waits, const std::vector<double>& floor) {
        const double median = Percentile(waits, 0.5), p99 = Percentile(waits, 0.99);
        std::printf("| %s | %zu | %.3f ms | %.3f ms | %.2f | %.2f |\n", name, waits.size(), median, p99,
                    median / Percentile(floor, 0.5), p99 / Percentile(floor, 0.99));
    };
    std::printf("\nClick latency, one client clicking back to back, in three turns of each:\n\n"
                "| while | clicks | median | p99 | median / idle | p99 / idle |\n|---|---|---|---|---|---|\n");
    row("nothing else runs", idle, idle);
    row("4 pages each run a 3 s job", busy, idle);
}

void PushCost(const fs::path& vcls)
{
    constexpr std::size_t kListeners = 200, kRounds = 6000, kBlock = 200;
    TBench bench(vcls);
    const std::string actor = bench.NewPage();
    const auto listeners = bench.NewPages(kListeners);
    TChannels channels(bench.Server().Port());
    channels.Open(listeners);

    // Kinds of click take turns in blocks, so that whatever else the
    // machine does weighs on each alike.
    std::size_t replyBytes = 0;
    const std::function<void(std::size_t)> rounds[] = {
        [&](std::size_t) { bench.Click(actor, "Nothing"); },
        [&](std::size_t i) { replyBytes = bench.Click(listeners[i % kListeners], "Mine").size(); },
        // Each listener is told in turn, so none waits out the interval
        // between two pushes to one page.
        [&](std::size_t) {
            const std::size_t expected = channels.Received() + 1;
            bench.Click(actor, "Say");
            if (!channels.AwaitReceived(expected)) Fail("a push did not arrive");
        },
    };
    double cpuNs[3] = {};
    for (std::size_t i = 0; i < 200; ++i)
        for (const auto& round : rounds) round(i);  // warm up
    const std::size_t before = channels.Received(), bytesBefore = channels.Bytes();
    for (std::size_t block = 0; block < kRounds / kBlock; ++block)
        for (int kind = 0; kind < 3; ++kind) {
            const double start = bench.CpuNs();
            for (std::size_t i = 0; i < kBlock; ++i) rounds[kind](block * kBlock + i);
            cpuNs[kind] += bench.CpuNs() - start;
        }
    const double nothing = cpuNs[0] / 1e3 / kRounds, own = cpuNs[1] / 1e3 / kRounds, pushed = cpuNs[2] / 1e3 / kRounds;
    const std::size_t pushes = channels.Received() - before;
    const double pushBytes = static_cast<double>(channels.Bytes() - bytesBefore) / static_cast<double>(pushes);
    std::printf("\nServer CPU per click, %zu each (%zu pages with open channels):\n\n"
                "| click | server CPU | / own-page click |\n|---|---|---|\n",
                kRounds, kListeners);
    std::printf("| changes nothing | %.1f µs | %.2f |\n", nothing, nothing / own);
    std::printf("| changes its own page (the reply carries the update, %zu bytes) | %.1f µs | 1.00 |\n", replyBytes, own);
    std::printf("| changes another page (its reply, and the push of %.0f bytes) | %.1f µs | %.2f |\n", pushBytes,
                pushed, pushed / own);
    std::printf("| the push alone (the row above less a click that changes nothing) | %.1f µs | %.2f |\n",
                pushed - nothing, (pushed - nothing) / own);
}

void ManyChannels(const fs::path& vcls, std::size_t count)
{
    TBench bench(vcls);
    const std::string actor = bench.NewPage();
    const auto pages = bench.NewPages(count);
    std::this_thread::sleep_for(1s);
    const long sessionsKb = bench.Server().ResidentKiB();
    TChannels channels(bench.Server().Port());
    channels.Open(pages);
    std::this_thread::sleep_for(1s);
    const long channelsKb = bench.Server().ResidentKiB();

    // Another page clicks while the change goes out.
    TClient other(bench.Server().Port());
    const auto start = Clock::now();
    bench.Click(actor, "Everyone");
    const auto asked = Clock::now();
    const bool answered = Ok(other.Ask(ClickPath(actor, "Nothing")));
    const double otherWait = Ms(Clock::now() - asked);
    const bool all = channels.AwaitReceived(count, 30s);
    std::vector<double> arrivals;
    for (const auto& last : channels.Last()) arrivals.push_back(Ms(last - start));
    std::printf("\n%zu pages with open channels:\n\n| figure | value |\n|---|---|\n", count);
    std::printf("| server memory per channel beyond its session | %.2f KiB |\n",
                static_cast<double>(channelsKb - sessionsKb) / static_cast<double>(count));
    std::printf("| one change to every form: pages that got it | %zu of %zu |\n", channels.Received(), count);
    if (all)
        std::printf("| time until half / every page had it | %.0f ms / %.0f ms |\n", Percentile(arrivals, 0.5),
                    *std::max_element(arrivals.begin(), arrivals.end()));
    if (answered) std::printf("| a click on another page meanwhile waited | %.1f ms |\n", otherWait);
}
}  // namespace

int main(int argc, char** argv)
{
    std::size_t count = 10000;
    fs::path vcls = fs::path(QUIBO_BASE_DIR) / "vcls";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--channels" && i + 1 < argc) count = std::stoul(argv[++i]);
        else if (arg.rfind("--", 0) != 0) vcls = arg;
        else Fail("usage: live_bench [--channels N] [vcls folder]");
    }
    // A server and this client each hold a socket per page.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < count + 256) Fail("too few file descriptors for " + std::to_string(count) + " channels");

    ClickLatencyWithJobs(vcls);
    PushCost(vcls);
    ManyChannels(vcls, count);
    return 0;
}
