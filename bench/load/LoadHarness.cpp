// Load harness: creates sessions through init and sends click events to
// them on loopback, reading the server's CPU time and resident memory from
// /proc. Usage: load_harness [vcls folder] (the built component plug-ins
// by default).
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
std::string Path(const std::string& json)
{
    std::string path = "/";
    for (char c : json) path += c == '{' ? "%7B" : c == '}' ? "%7D" : c == '"' ? "%22" : std::string(1, c);
    return path;
}

std::string InitPath(const std::string& form)
{
    return Path(R"({"m":"init","url":"load.qb","params":"form%3D)" + form +
                R"(","os":1,"clientwidth":800,"clientheight":600,"bodywidth":800,"bodyheight":0,"innerwidth":800,)"
                R"("innerheight":600,"screenwidth":1920,"screenheight":1080,"availwidth":1920,"availheight":1040,)"
                R"("devicepixelratio":1,"orientation":"0"})");
}

std::string ClickPath(const std::string& handle)
{
    return Path(R"({"m":"event","i":)" + handle + R"(,"c":"Button1","e":"onclick","v":""})");
}

// Server CPU seconds (user + system).
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string NewSession(TTestClient& client, const std::string& form)
{
    static const std::regex handle("clientid%3A([0-9]+)%2C");
    if (!client.Send(GetRequest(InitPath(form)))) return {};
    const auto response = client.Read();
    std::smatch match;
    if (!response || !std::regex_search(response->Body, match, handle)) return {};
    return match[1];
}

bool Click(TTestClient& client, const std::string& handle)
{
    if (!client.Send(GetRequest(ClickPath(handle)))) return false;
    const auto response = client.Read();
    return response && response->Status == 200;
}

// The floor: a static file of 1 KB from the same listener.
bool Bare(TTestClient& client)
{
    if (!client.Send(GetRequest("/favicon.ico"))) return false;
    const auto response = client.Read();
    return response && response->Status == 200;
}

// Keeps one connection open, reconnecting after the server's 100-request limit.
struct TClient {
    explicit TClient(std::uint16_t port) : Port(port), Connection(std::make_unique<TTestClient>(port)) {}
    TTestClient& Get()
    {
        if (++Used > 99) {
            Connection = std::make_unique<TTestClient>(Port);
            Used = 1;
        }
        return *Connection;
    }
    std::uint16_t Port;
    std::unique_ptr<TTestClient> Connection;
    int Used = 0;
};

void Measure(TServerProcess& server, pid_t pid, const std::string& form)
{
    std::printf("== form %s\n", form.c_str());
    TClient client(server.Port());
    // Sessions: CPU per init and memory per live session.
    const long baseKb = server.ResidentKiB();
    const double cpu0 = CpuSeconds(pid);
    std::vector<std::string> handles;
    for (int target : {1000, 10000}) {
        const auto start = Clock::now();
        const int before = static_cast<int>(handles.size());
        while (static_cast<int>(handles.size()) < target) {
            auto handle = NewSession(client.Get(), form);
            if (handle.empty()) {
                std::printf("init failed after %zu sessions\n", handles.size());
                return;
            }
            handles.push_back(std::move(handle));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("sessions %5d: %.3f ms server CPU per init (overall), %.0f inits/s, resident %ld KB, %.1f KB per session\n",
                    target, 1000 * (CpuSeconds(pid) - cpu0) / target, (target - before) / seconds, server.ResidentKiB(),
                    static_cast<double>(server.ResidentKiB() - baseKb) / target);
    }
    // The floor and events from one sequential client, in the same run.
    const int events = 20000;
    double cpu = CpuSeconds(pid);
    for (int i = 0; i < events; ++i)
        if (!Bare(client.Get())) {
            std::printf("bare request failed\n");
            return;
        }
    const double floorUs = 1e6 * (CpuSeconds(pid) - cpu) / events;
    std::printf("floor, 1 client: %.1f us server CPU per bare GET of a 1 KB file\n", floorUs);
    cpu = CpuSeconds(pid);
    auto start = Clock::now();
    for (int i = 0; i < events; ++i)
        if (!Click(client.Get(), handles[static_cast<std::size_t>(i) % 100])) {
            std::printf("event failed\n");
            return;
        }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double eventUs = 1e6 * (CpuSeconds(pid) - cpu) / events;
    std::printf("1 client: %.1f us server CPU per event (%.1f x floor), %.0f events/s\n", eventUs, eventUs / floorUs,
                events / seconds);
    // Events from 32 concurrent clients, each on a session of its own.
    std::atomic<long> done{0};
    std::atomic<bool> failed{false};
    cpu = CpuSeconds(pid);
    start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 32; ++t)
        threads.emplace_back([&, t] {
            TClient own(server.Port());
            for (int i = 0; i < 2000 && !failed; ++i) {
                if (!Click(own.Get(), handles[static_cast<std::size_t>(t)])) failed = true;
                ++done;
            }
        });
    for (auto& thread : threads) thread.join();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("32 clients: %.1f us server CPU per event, %.0f events/s%s\n", 1e6 * (CpuSeconds(pid) - cpu) / done.load(),
                done.load() / seconds, failed ? " (a request failed)" : "");
}
}  // namespace

int main(int argc, char** argv)
{
    const fs::path vcls = argc > 1 ? fs::path(argv[1]) : fs::path(QUIBO_BASE_DIR) / "vcls";
    for (const char* form : {"small", "fifty"}) {
        TServerProcess server;
        for (const auto& entry : fs::directory_iterator(vcls)) fs::copy_file(entry.path(), server.Base() / "vcls" / entry.path().filename());
        fs::create_directories(server.Base() / "apps");
        fs::copy_file(fs::path(QUIBO_LOAD_APP), server.Base() / "apps/load.so");
        server.WriteFile("favicon.ico", std::string(1024, 'i'));
        if (!server.Start()) {
            std::fprintf(stderr, "server did not start:\n%s\n", server.Output().c_str());
            return 1;
        }
        Measure(server, server.Pid(), form);
        server.Stop();
    }
    return 0;
}
