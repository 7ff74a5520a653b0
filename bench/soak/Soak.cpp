// Soak test: the real server on loopback with a short session timeout holds
// about N pages of the load app for a given time. Each page clicks and types
// at a random pace and sends heartbeats well inside the timeout; pages leave
// by going silent all through the run and a new page takes each one's place.
// It counts errors and lost sessions (both must stay 0), checks that silent
// sessions are swept, follows the server's resident memory (flat after the
// warm-up: the first fifth of the run), and ends with the metrics and the
// latencies, set against the floor (a bare GET of a 1 KB static file on the
// same listener, sampled all through the run).
//
// Usage: soak [--minutes 10] [--sessions 1000] [--timeout 30] [--clients 32] [vcls folder]
// Exits 1 when errors or lost sessions are not 0, a silent session outlived
// its timeout, or memory was not flat.
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "LoadClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using namespace load;

namespace {
struct TOptions {
    double Minutes = 10;
    int Sessions = 1000;
    int Timeout = 30;  // the server's sessiontimeout, seconds
    int Clients = 32;  // threads, each with one keep-alive connection
    fs::path Vcls = fs::path(QUIBO_BASE_DIR) / "vcls";
};

// What the run counts, shared by the clients.
struct TCounts {
    std::atomic<long> Requests{0}, Errors{0}, Lost{0}, Joined{0}, Live{0}, Left{0}, SeenSwept{0}, NotSwept{0};
    std::mutex Lock;
    std::vector<std::string> FirstErrors;  // the first few, as they happened

    void Error(const std::string& what)
    {
        ++Errors;
        const std::lock_guard<std::mutex> hold(Lock);
        if (FirstErrors.size() < 10) FirstErrors.push_back(what);
    }
};

enum TKind { kJoin, kClick, kType, kHeart, kFloor, kKinds };
const char* const KindNames[kKinds] = {"join (init, whole page)", "click", "typing", "heartbeat",
                                       "floor: bare GET of 1 KB"};

using TLatencies = std::array<std::vector<double>, kKinds>;  // milliseconds

// One page of a client: its session and when it does what.
struct TPage {
    std::string Handle;  // empty until joined
    int Clicks = 0;      // the count the page shows
    long Keys = 0;       // keystrokes sent
    Clock::time_point Renewed, NextHeart, LeaveAt;
};

struct TTask {
    Clock::time_point Due;
    std::size_t Page = 0;
    std::string Silent;  // a left session's handle: see that it is swept
    bool operator>(const TTask& other) const { return Due > other.Due; }
};

Clock::duration Span(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

bool Gone(const std::optional<TResponse>& response)
{
    return response && response->Status == 404 && response->Header("X-Quibo-Session") == "gone";
}

// An update reply that sets exactly this line.
bool Updates(const TResponse& response, const std::string& line)
{
    try {
        return ReplyJson(response.Body) == nlohmann::json{{"m", "update"}, {"o", line}};
    } catch (const std::exception&) {
        return false;
    }
}

// One client thread: its pages, one request at a time over one connection,
// each task when it is due, until the end of the run.
class TClientThread {
public:
    TClientThread(const TOptions& options, std::uint16_t port, TCounts& counts, int index, Clock::time_point start,
                  Clock::time_point end)
        : FOptions(options), FClient(port), FCounts(counts), FRandom(static_cast<unsigned>(index) * 7919u + 1),
          FEnd(end), FRun(end - start)
    {
        // Pages of this client among all, joining spread over the first
        // seconds so the run does not begin with a burst.
        const double ramp = std::min(10.0, Seconds(FRun).count() / 10);
        for (int i = index; i < options.Sessions; i += options.Clients) {
            FPages.emplace_back();
            const auto at = start + Span(ramp * i / options.Sessions);
            FTasks.push({at, FPages.size() - 1, {}});
        }
    }

    void Run(const std::atomic<bool>& stop)
    {
        while (!stop && !FTasks.empty()) {
            const TTask task = FTasks.top();
            if (task.Due >= FEnd) break;
            if (Clock::now() < task.Due) {
                std::this_thread::sleep_until(std::min(task.Due, Clock::now() + std::chrono::milliseconds(200)));
                continue;
            }
            FTasks.pop();
            if (!task.Silent.empty()) CheckSwept(task.Silent);
            else Act(task.Page);
        }
    }

    TLatencies Latencies;

private:
    double Uniform(double least, double most) { return std::uniform_real_distribution<>(least, most)(FRandom); }
    void Later(std::size_t page, double seconds) { FTasks.push({Clock::now() + Span(seconds), page, {}}); }

    std::optional<TResponse> Ask(TKind kind, const std::string& target)
    {
        const auto begin = Clock::now();
        auto response = FClient.Ask(target);
        ++FCounts.Requests;
        if (response) Latencies[kind].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        return response;
    }

    void Act(std::size_t index)
    {
        TPage& page = FPages[index];
        const auto now = Clock::now();
        if (page.Handle.empty()) return Join(index, true);
        if (now >= page.LeaveAt) {
            // The page goes silent: its session must be swept once its
            // deadline and a sweep tick have passed; a new page takes its place.
            ++FCounts.Left;
            --FCounts.Live;
            FTasks.push({page.Renewed + std::chrono::seconds(FOptions.Timeout + 15), index, page.Handle});
            return Join(index);
        }
        std::string what;
        std::optional<TResponse> response;
        bool expected = false;
        if (now >= page.NextHeart) {
            what = "heartbeat";
            response = Ask(kHeart, HeartPath(page.Handle));
            expected = Ok(response) && response->Body == "%7B%22m%22%3A%22ok%22%7D";
            if (expected) {
                page.Renewed = Clock::now();
                page.NextHeart = now + HeartInterval();
            }
        } else if (std::bernoulli_distribution(0.5)(FRandom)) {
            what = "click";
            response = Ask(kClick, ClickPath(page.Handle));
            expected = Ok(response) && Updates(*response, "this.Label1__cap=\"" + std::to_string(++page.Clicks) + "\";");
        } else {
            what = "typing";
            const std::string text = "k" + std::to_string(++page.Keys);
            const std::string edit = "C" + std::to_string(std::uniform_int_distribution<>(0, 19)(FRandom));
            response = Ask(kType, TypePath(page.Handle, edit, text));
            expected = Ok(response) && Updates(*response, "this.Typed__cap=\"" + text + "\";");
        }
        if (!expected) {
            --FCounts.Live;
            if (Gone(response)) ++FCounts.Lost;
            else FCounts.Error(what + ": " + Describe(response));
            // Its state is no longer known: the page starts anew.
            return Join(index);
        }
        Later(index, Uniform(1, 3));
    }

    // How long a page stays: a tenth to a half of the run. A page of the
    // first wave has been open for a while already, as if the run had been
    // going on, so that pages leave at an even rate from the start.
    double Lifetime(bool first)
    {
        const double run = Seconds(FRun).count(), least = 0.1 * run, most = 0.5 * run;
        if (!first) return Uniform(least, most);
        for (;;) {
            const double left = Uniform(0, most);
            if (left <= least || Uniform(least, most) >= left) return left;
        }
    }

    void Join(std::size_t index, bool first = false)
    {
        TPage& page = FPages[index];
        page = TPage{};
        const auto response = Ask(kJoin, InitPath("soak"));
        page.Handle = Ok(response) ? SessionHandle(response->Body) : std::string();
        if (page.Handle.empty()) {
            FCounts.Error("join: " + Describe(response));
            return Later(index, 1);
        }
        ++FCounts.Joined;
        ++FCounts.Live;
        const auto now = Clock::now();
        page.Renewed = now;
        page.NextHeart = now + HeartInterval();
        page.LeaveAt = now + Span(Lifetime(first));
        Later(index, Uniform(1, 3));
    }

    // A heartbeat for a session left silent past its deadline: gone, or it
    // outlived its timeout.
    void CheckSwept(const std::string& handle)
    {
        const auto response = FClient.Ask(HeartPath(handle));
        ++FCounts.Requests;
        if (Gone(response)) ++FCounts.SeenSwept;
        else if (Ok(response)) ++FCounts.NotSwept;
        else FCounts.Error("swept check: " + Describe(response));
    }

    // Well inside the timeout, with room for a late turn of the page.
    Clock::duration HeartInterval() { return Span(Uniform(0.25, 0.33) * FOptions.Timeout); }

    static std::string Describe(const std::optional<TResponse>& response)
    {
        if (!response) return "no answer (connection failed or timed out)";
        return response->StatusLine + " " + response->Body.substr(0, 120);
    }

    const TOptions& FOptions;
    TClient FClient;
    TCounts& FCounts;
    std::mt19937 FRandom;
    Clock::time_point FEnd;
    Clock::duration FRun;
    std::vector<TPage> FPages;
    std::priority_queue<TTask, std::vector<TTask>, std::greater<>> FTasks;
};

// The floor, sampled all through the run on a connection of its own.
void SampleFloor(std::uint16_t port, const std::atomic<bool>& stop, TCounts& counts, std::vector<double>& latencies)
{
    TClient client(port);
    while (!stop) {
        const auto begin = Clock::now();
        const auto response = client.Ask("/favicon.ico");
        ++counts.Requests;
        if (!Ok(response) || response->Body.size() != 1024) counts.Error("floor: bare GET failed");
        else latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string MinSec(double seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
    return text;
}

double Percentile(std::vector<double>& values, double fraction)
{
    if (values.empty()) return 0;
    const auto at = std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// The metrics text without comments and histogram buckets.
std::string MainMetricLines(const std::string& text)
{
    std::istringstream lines(text);
    std::string result;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#' && line.find("_bucket{") == std::string::npos) result += "    " + line + "\n";
    return result;
}

std::optional<TOptions> ParseOptions(int argc, char** argv)
{
    TOptions options;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool valued = i + 1 < argc;
            if (arg == "--minutes" && valued) options.Minutes = std::stod(argv[++i]);
            else if (arg == "--sessions" && valued) options.Sessions = std::stoi(argv[++i]);
            else if (arg == "--timeout" && valued) options.Timeout = std::stoi(argv[++i]);
            else if (arg == "--clients" && valued) options.Clients = std::stoi(argv[++i]);
            else if (!arg.starts_with("--")) options.Vcls = arg;
            else return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (options.Minutes <= 0 || options.Sessions < 1 || options.Timeout < 10 || options.Timeout > 86400 ||
        options.Clients < 1)
        return std::nullopt;
    return options;
}
}  // namespace

int main(int argc, char** argv)
{
    const auto parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: soak [--minutes 10] [--sessions 1000] [--timeout 30 (10 to 86400)] [--clients 32] "
                             "[vcls folder]\n");
        return 2;
    }
    const TOptions& options = *parsed;
    signal(SIGPIPE, SIG_IGN);

    TServerProcess server;
    for (const auto& entry : fs::directory_iterator(options.Vcls))
        fs::copy_file(entry.path(), server.Base() / "vcls" / entry.path().filename());
    fs::create_directories(server.Base() / "apps");
    fs::copy_file(fs::path(QUIBO_LOAD_APP), server.Base() / "apps/load.so");
    server.WriteFile("favicon.ico", std::string(1024, 'i'));
    // Metrics stay on for loopback, their default.
    server.WriteFile("config.json", R"({"port":0,"sessiontimeout":)" + std::to_string(options.Timeout) + "}");
    if (!server.Start()) {
        std::fprintf(stderr, "server did not start:\n%s\n", server.Output().c_str());
        return 1;
    }
    const std::size_t startOutput = server.Output().size();
    std::printf("soak: %d sessions for %g min, session timeout %d s, %d clients, server on port %u\n\n",
                options.Sessions, options.Minutes, options.Timeout, options.Clients, server.Port());
    std::printf("| time | server RSS | live pages | requests | errors | lost | left | seen swept |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);

    TCounts counts;
    std::atomic<bool> stop{false};
    const auto start = Clock::now();
    const auto end = start + Span(options.Minutes * 60);
    const double cpu0 = CpuSeconds(server.Pid());
    std::vector<std::unique_ptr<TClientThread>> clients;
    for (int i = 0; i < options.Clients; ++i)
        clients.push_back(std::make_unique<TClientThread>(options, server.Port(), counts, i, start, end));
    std::vector<std::thread> threads;
    for (auto& client : clients) threads.emplace_back([&client, &stop] { client->Run(stop); });
    std::vector<double> floor;
    threads.emplace_back([&] { SampleFloor(server.Port(), stop, counts, floor); });

    // Memory every 15 s, and at the end.
    std::vector<std::pair<double, long>> memory;
    bool died = false;
    for (auto next = start;;) {
        const auto now = Clock::now();
        if (now >= next || now >= end) {
            const double at = Seconds(now - start).count();
            if (server.WaitForExit(std::chrono::milliseconds(0))) {
                died = true;
                break;
            }
            server.Output();  // keeps the server's pipe from filling
            memory.emplace_back(at, server.ResidentKiB());
            std::printf("| %s | %ld KiB | %ld | %ld | %ld | %ld | %ld | %ld |\n", MinSec(at).c_str(), memory.back().second,
                        counts.Live.load(), counts.Requests.load(), counts.Errors.load(),
                        counts.Lost.load(), counts.Left.load(), counts.SeenSwept.load());
            std::fflush(stdout);
            next += std::chrono::seconds(15);
        }
        if (now >= end) break;
        std::this_thread::sleep_until(std::min(next, end));
    }
    stop = true;
    for (auto& thread : threads) thread.join();
    const double cpu = died ? 0 : CpuSeconds(server.Pid()) - cpu0;
    const auto metrics = died ? std::nullopt : TClient(server.Port()).Ask("/_quibo/metrics");

    TLatencies all;
    all[kFloor] = std::move(floor);
    for (const auto& client : clients)
        for (int kind = 0; kind < kKinds; ++kind)
            all[kind].insert(all[kind].end(), client->Latencies[kind].begin(), client->Latencies[kind].end());

    // Flat after the warm-up: within 5 % from a fifth of the run (minute 2
    // of 10) to the end.
    const double warm = options.Minutes * 60 / 5;
    long least = 0, most = 0;
    for (const auto& [at, kib] : memory) {
        if (at < warm || kib < 0) continue;
        least = least ? std::min(least, kib) : kib;
        most = std::max(most, kib);
    }
    const bool flat = least > 0 && static_cast<double>(most) <= 1.05 * static_cast<double>(least);

    if (metrics && metrics->Status == 200) std::printf("\nmetrics at the end:\n%s", MainMetricLines(metrics->Body).c_str());
    else std::printf("\nmetrics at the end: not answered\n");

    std::printf("\n| request | count | p50 | p90 | p99 | max | p50 / floor | p99 / floor |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    const double floor50 = Percentile(all[kFloor], 0.5), floor99 = Percentile(all[kFloor], 0.99);
    for (int kind : {kFloor, kClick, kType, kHeart, kJoin}) {
        auto& values = all[kind];
        const double p50 = Percentile(values, 0.5), p90 = Percentile(values, 0.9), p99 = Percentile(values, 0.99);
        const double max = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
        std::printf("| %s | %zu | %.2f ms | %.2f ms | %.2f ms | %.1f ms | %.2f | %.2f |\n", KindNames[kind], values.size(),
                    p50, p90, p99, max, floor50 > 0 ? p50 / floor50 : 0, floor99 > 0 ? p99 / floor99 : 0);
    }

    const long left = counts.Left, seen = counts.SeenSwept, notSwept = counts.NotSwept;
    std::printf("\nerrors: %ld\n", counts.Errors.load());
    for (const auto& error : counts.FirstErrors) std::printf("  %s\n", error.c_str());
    std::printf("lost sessions (a page still heartbeating answered as gone): %ld\n", counts.Lost.load());
    std::printf("pages joined: %ld; left by going silent: %ld, of which seen swept: %ld, outlived their timeout: %ld, "
                "still within timeout + 15 s at the end: %ld\n",
                counts.Joined.load(), left, seen, notSwept, left - seen - notSwept);
    std::printf("server CPU: %.1f s over %s (%.1f %% of one core)\n", cpu, MinSec(options.Minutes * 60).c_str(),
                100 * cpu / (options.Minutes * 60));
    std::printf("server RSS from %s to the end: min %ld KiB, max %ld KiB (%+.1f %%): %s\n", MinSec(warm).c_str(), least, most,
                least ? 100.0 * static_cast<double>(most - least) / static_cast<double>(least) : 0.0,
                flat ? "flat" : "NOT flat");
    if (died) std::printf("the server ended during the run\n");
    const std::string output = died ? server.Output() : server.Output().substr(startOutput);
    if (!output.empty()) std::printf("server output during the run:\n%s\n", output.substr(0, 4000).c_str());

    const bool passed = !died && counts.Errors == 0 && counts.Lost == 0 && notSwept == 0 && flat;
    if (!died) server.Stop();
    std::printf("\nsoak %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
