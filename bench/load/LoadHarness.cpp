// Load harness: the real server on loopback, driven through init and click
// events, with every figure set against the floor measured in the same run:
// a bare keep-alive GET of a constant 1 KB static file, answered by the same
// listener through the same hand-off as an event, with next to no work. Server CPU comes from /proc, so the figures say what
// the server spent, whatever else the machine does.
//
// Usage: load_harness [--hold N] [vcls folder]
//   --hold N: also hold N live sessions of the small page and show that
//   events are still answered, and how long the core thread stalls at most
//   (the sweep's tick among it).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "HttpTestClient.h"
#include "LoadClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
using namespace load;
constexpr int kClients = 16;

std::string NewSession(TClient& client, const std::string& form)
{
    const auto response = client.Ask(InitPath(form));
    return Ok(response) ? SessionHandle(response->Body) : std::string();
}

const std::string Floor = "/favicon.ico";

// Server CPU per request and the median time a client waits, over clients
// sending requests back to back; target(client, i) names each request.
struct TRun {
    double CpuUs = 0, MedianMs = 0;
    bool Failed = false;
};

TRun Run(TServerProcess& server, int clients, int perClient, const std::function<std::string(int, int)>& target)
{
    std::atomic<bool> failed{false};
    std::vector<std::vector<double>> waits(static_cast<std::size_t>(clients));
    const double cpu = CpuSeconds(server.Pid());
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            TClient own(server.Port());
            auto& mine = waits[static_cast<std::size_t>(c)];
            mine.reserve(static_cast<std::size_t>(perClient));
            for (int i = 0; i < perClient && !failed; ++i) {
                const auto start = Clock::now();
                if (!Ok(own.Ask(target(c, i)))) failed = true;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    for (auto& thread : threads) thread.join();
    std::vector<double> all;
    for (const auto& mine : waits) all.insert(all.end(), mine.begin(), mine.end());
    TRun run;
    run.Failed = failed || all.empty();
    if (all.empty()) return run;
    run.CpuUs = 1e6 * (CpuSeconds(server.Pid()) - cpu) / static_cast<double>(all.size());
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
    run.MedianMs = all[all.size() / 2];
    return run;
}

struct TFigures {
    double InitMs = 0, Kb1k = 0, Kb1kClicked = 0, Kb10k = 0;
    TRun Floor1, Floor16, Click1, Click16;
};

bool StartServer(TServerProcess& server, const fs::path& vcls)
{
    PutLoadApp(server, vcls, QUIBO_LOAD_APP);
    server.WriteFile("favicon.ico", std::string(1024, 'i'));
    if (server.Start()) return true;
    std::fprintf(stderr, "server did not start:\n%s\n", server.Output().c_str());
    return false;
}

// Creates sessions up to target; CPU per init over all of them.
bool Grow(TServerProcess& server, TClient& client, const std::string& form, std::vector<std::string>& handles,
          std::size_t target)
{
    while (handles.size() < target) {
        auto handle = NewSession(client, form);
        if (handle.empty()) {
            std::fprintf(stderr, "init failed after %zu sessions\n", handles.size());
            return false;
        }
        handles.push_back(std::move(handle));
    }
    return server.Running();
}

std::optional<TFigures> Measure(const fs::path& vcls, const std::string& form)
{
    TServerProcess server;
    if (!StartServer(server, vcls)) return std::nullopt;
    TFigures figures;
    TClient client(server.Port());
    std::vector<std::string> handles;
    const long baseKb = server.ResidentKiB();
    const double cpu0 = CpuSeconds(server.Pid());
    if (!Grow(server, client, form, handles, 1000)) return std::nullopt;
    figures.InitMs = 1000 * (CpuSeconds(server.Pid()) - cpu0) / 1000;
    figures.Kb1k = static_cast<double>(server.ResidentKiB() - baseKb) / 1000;
    // What a session holds once its page has sent an event.
    for (const auto& handle : handles)
        if (!Ok(client.Ask(ClickPath(handle)))) return std::nullopt;
    figures.Kb1kClicked = static_cast<double>(server.ResidentKiB() - baseKb) / 1000;
    if (!Grow(server, client, form, handles, 10000)) return std::nullopt;
    figures.Kb10k = static_cast<double>(server.ResidentKiB() - baseKb) / 10000;

    const auto floor = [](int, int) { return Floor; };
    // Each client clicks sessions of its own, so concurrent events never
    // wait for one another's form.
    const auto click = [&](int c, int i) { return ClickPath(handles[static_cast<std::size_t>(c * 100 + i % 100)]); };
    figures.Floor1 = Run(server, 1, 20000, floor);
    figures.Click1 = Run(server, 1, 20000, click);
    figures.Floor16 = Run(server, kClients, 2000, floor);
    figures.Click16 = Run(server, kClients, 2000, click);
    for (const TRun* run : {&figures.Floor1, &figures.Click1, &figures.Floor16, &figures.Click16})
        if (run->Failed) {
            std::fprintf(stderr, "a request failed on the %s page\n", form.c_str());
            return std::nullopt;
        }
    server.Stop();
    return figures;
}

// N live sessions of the small page: memory, events still answered, and the
// longest wait for a bare request over two sweep ticks.
bool Hold(const fs::path& vcls, std::size_t count)
{
    TServerProcess server;
    if (!StartServer(server, vcls)) return false;
    TClient client(server.Port());
    std::vector<std::string> handles;
    const long baseKb = server.ResidentKiB();
    const auto start = Clock::now();
    if (!Grow(server, client, "small", handles, count)) return false;
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;
    std::printf("\n%zu live sessions of the small page (made in %.1f min): %.1f KB each\n", count, minutes,
                static_cast<double>(server.ResidentKiB() - baseKb) / static_cast<double>(count));
    std::mt19937 pick(7);
    int failed = 0;
    double longest = 0;
    std::vector<double> clickMs;
    const auto until = Clock::now() + std::chrono::seconds(11);
    while (Clock::now() < until) {
        auto begin = Clock::now();
        if (!Ok(client.Ask(Floor))) ++failed;
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        begin = Clock::now();
        if (!Ok(client.Ask(ClickPath(handles[pick() % handles.size()])))) ++failed;
        clickMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    std::sort(clickMs.begin(), clickMs.end());
    const auto at = [&](double q) { return clickMs.empty() ? 0.0 : clickMs[std::size_t(q * double(clickMs.size() - 1))]; };
    std::printf("%zu clicks on random sessions, %d failed requests; over two sweep ticks a click waited %.2f ms at "
                "p50, %.2f ms at p99, %.1f ms at most; longest wait for a bare request: %.1f ms\n",
                clickMs.size(), failed, at(0.5), at(0.99), clickMs.empty() ? 0.0 : clickMs.back(), longest);
    server.Stop();
    return failed == 0;
}

void PrintTable(const TFigures& small, const TFigures& large)
{
    const auto ratio = [](double value, double floor) { return floor > 0 ? value / floor : 0.0; };
    std::printf("\n| figure | small page | 200-edit page |\n|---|---|---|\n");
    std::printf("| floor: bare GET, 1 client (server CPU) | %.1f µs | %.1f µs |\n", small.Floor1.CpuUs, large.Floor1.CpuUs);
    std::printf("| floor: bare GET, %d clients (server CPU) | %.1f µs | %.1f µs |\n", kClients, small.Floor16.CpuUs,
                large.Floor16.CpuUs);
    std::printf("| click, 1 client (server CPU) | %.1f µs = %.2f× floor | %.1f µs = %.2f× floor, %.2f× small |\n",
                small.Click1.CpuUs, ratio(small.Click1.CpuUs, small.Floor1.CpuUs), large.Click1.CpuUs,
                ratio(large.Click1.CpuUs, large.Floor1.CpuUs), ratio(large.Click1.CpuUs, small.Click1.CpuUs));
    std::printf("| click, %d clients (server CPU) | %.1f µs = %.2f× floor, %.2f× 1 client | %.1f µs = %.2f× floor, "
                "%.2f× 1 client |\n",
                kClients, small.Click16.CpuUs, ratio(small.Click16.CpuUs, small.Floor16.CpuUs),
                ratio(small.Click16.CpuUs, small.Click1.CpuUs), large.Click16.CpuUs,
                ratio(large.Click16.CpuUs, large.Floor16.CpuUs), ratio(large.Click16.CpuUs, large.Click1.CpuUs));
    std::printf("| click latency median, %d clients | %.2f ms (floor %.2f ms) | %.2f ms (floor %.2f ms) |\n", kClients,
                small.Click16.MedianMs, small.Floor16.MedianMs, large.Click16.MedianMs, large.Floor16.MedianMs);
    std::printf("| session created (server CPU) | %.2f ms = %.1f× floor | %.2f ms = %.1f× floor |\n", small.InitMs,
                ratio(small.InitMs * 1000, small.Floor1.CpuUs), large.InitMs, ratio(large.InitMs * 1000, large.Floor1.CpuUs));
    std::printf("| memory per session, 1,000 | %.1f KB | %.1f KB |\n", small.Kb1k, large.Kb1k);
    std::printf("| same, after a click on each | %.1f KB = %.2f× | %.1f KB = %.2f× |\n", small.Kb1kClicked,
                ratio(small.Kb1kClicked, small.Kb1k), large.Kb1kClicked, ratio(large.Kb1kClicked, large.Kb1k));
    std::printf("| memory per session, 10,000 | %.1f KB | %.1f KB |\n", small.Kb10k, large.Kb10k);
}
}  // namespace

int main(int argc, char** argv)
{
    std::size_t hold = 0;
    fs::path vcls = fs::path(QUIBO_BASE_DIR) / "vcls";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hold" && i + 1 < argc) hold = std::stoul(argv[++i]);
        else vcls = arg;
    }
    const auto small = Measure(vcls, "small");
    const auto large = small ? Measure(vcls, "edits200") : std::nullopt;
    if (!large) return 1;
    PrintTable(*small, *large);
    if (hold && !Hold(vcls, hold)) return 1;
    return 0;
}
