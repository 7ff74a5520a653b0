// What HTTPS costs the server per click, against plain HTTP in the same run:
// two servers of the load app, one plain and one with a certificate made
// with the openssl command, clicked in turns by one client, first over one
// kept-alive connection, then over a new connection per click (a TLS one
// resuming the session of the one before). Server CPU comes from /proc, so
// the figures say what the server spent, whatever else the machine does.
//
// Usage: tls_clicks [--clicks N] [--rounds R] [vcls folder]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HttpTestClient.h"
#include "LoadClient.h"
#include "ServerProcess.h"
#include "TlsTestClient.h"

namespace fs = std::filesystem;
using namespace load;

namespace {

bool StartServer(TServerProcess& server, const fs::path& vcls, bool tls)
{
    PutLoadApp(server, vcls, QUIBO_LOAD_APP);
    if (tls) {
        const auto made = tls_test::MakeCertificate(server.Base(), "127.0.0.1");
        server.WriteFile("config.json", R"({"certfile":")" + made.Cert.string() + R"(","keyfile":")" +
                                            made.Key.string() + R"("})");
    }
    if (server.Start()) return true;
    std::fprintf(stderr, "server did not start:\n%s\n", server.Output().c_str());
    return false;
}

// One way of reaching a server: Ask sends a GET on the connection it holds
// (opening one first when it has none); Drop ends that connection.
struct TWay {
    std::function<std::optional<TResponse>(const std::string&)> Ask;
    std::function<void()> Drop;
};

TWay PlainWay(std::uint16_t port)
{
    auto client = std::make_shared<std::unique_ptr<TTestClient>>();
    return {[port, client](const std::string& target) -> std::optional<TResponse> {
                if (!*client) *client = std::make_unique<TTestClient>(port);
                if (!(*client)->Send(GetRequest(target))) return std::nullopt;
                return (*client)->Read();
            },
            [client] { client->reset(); }};
}

// A new connection resumes the session of the one before.
struct TTlsState {
    std::unique_ptr<tls_test::TTlsClient> Client;
    SSL_SESSION* Session = nullptr;
    int Connections = 0, Resumed = 0;
    ~TTlsState()
    {
        if (Session) SSL_SESSION_free(Session);
    }
};

TWay TlsWay(std::uint16_t port, const std::shared_ptr<TTlsState>& state)
{
    return {[port, state](const std::string& target) -> std::optional<TResponse> {
                if (!state->Client) {
                    state->Client = std::make_unique<tls_test::TTlsClient>(port);
                    if (!state->Client->Open(state->Session)) return std::nullopt;
                    ++state->Connections;
                    if (state->Client->Resumed()) ++state->Resumed;
                }
                const auto res = state->Client->Request("GET", target);
                if (!res) return std::nullopt;
                // A TLS 1.3 session ticket comes after the handshake, so it is taken once an answer is in.
                if (SSL_SESSION* session = state->Client->Session()) {
                    if (state->Session) SSL_SESSION_free(state->Session);
                    state->Session = session;
                }
                TResponse out;
                out.Status = static_cast<int>(res->result_int());
                out.Body = res->body();
                out.KeepAlive = res->keep_alive();
                return out;
            },
            [state] {
                // Closed as a browser closes it, so that its session stays good to resume.
                if (state->Client)
                    state->Client->Await([&](auto done) { state->Client->Stream().async_shutdown(std::move(done)); });
                state->Client.reset();
            }};
}

// Server CPU in microseconds per click over clicks clicks; a new
// connection for each when fresh. Negative when a click failed.
double CpuPerClick(TServerProcess& server, TWay& way, const std::string& handle, int clicks, bool fresh)
{
    way.Drop();
    const double before = CpuSeconds(server.Pid());
    for (int i = 0; i < clicks; ++i) {
        // The server ends a kept-alive connection after 100 requests.
        if (fresh || i % 99 == 98) way.Drop();
        const auto res = way.Ask(ClickPath(handle));
        if (!Ok(res)) return -1;
    }
    way.Drop();
    return 1e6 * (CpuSeconds(server.Pid()) - before) / clicks;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int clicks = 8000, rounds = 3;
    fs::path vcls = fs::path(QUIBO_BASE_DIR) / "vcls";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--clicks" && i + 1 < argc) clicks = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::stoi(argv[++i]));
        else vcls = arg;
    }
    TServerProcess plain, tls;
    if (!StartServer(plain, vcls, false) || !StartServer(tls, vcls, true)) return 1;
    auto tlsState = std::make_shared<TTlsState>();
    TWay plainWay = PlainWay(plain.Port()), tlsWay = TlsWay(tls.Port(), tlsState);
    const auto session = [](TWay& way) {
        const auto res = way.Ask(InitPath("small"));
        return Ok(res) ? SessionHandle(res->Body) : std::string();
    };
    const std::string plainHandle = session(plainWay), tlsHandle = session(tlsWay);
    if (plainHandle.empty() || tlsHandle.empty()) {
        std::fprintf(stderr, "init failed\n");
        return 1;
    }

    // In turns, so that whatever else the machine does falls on both alike.
    std::vector<double> keptPlain, keptTls, freshPlain, freshTls;
    tlsState->Connections = tlsState->Resumed = 0;
    for (int round = 0; round < rounds; ++round) {
        keptPlain.push_back(CpuPerClick(plain, plainWay, plainHandle, clicks, false));
        keptTls.push_back(CpuPerClick(tls, tlsWay, tlsHandle, clicks, false));
        freshPlain.push_back(CpuPerClick(plain, plainWay, plainHandle, clicks / 4, true));
        freshTls.push_back(CpuPerClick(tls, tlsWay, tlsHandle, clicks / 4, true));
    }
    for (const auto* runs : {&keptPlain, &keptTls, &freshPlain, &freshTls})
        if (std::any_of(runs->begin(), runs->end(), [](double v) { return v < 0; })) {
            std::fprintf(stderr, "a click failed\n");
            return 1;
        }

    const double kp = Median(keptPlain), kt = Median(keptTls), fp = Median(freshPlain), ft = Median(freshTls);
    std::printf("server CPU per click, median of %d rounds (%d clicks kept alive, %d on new connections)\n", rounds,
                clicks, clicks / 4);
    std::printf("%-32s %10s %10s %7s %8s\n", "", "HTTP us", "HTTPS us", "ratio", "target");
    std::printf("%-32s %10.1f %10.1f %7.2f %8s\n", "click, kept-alive connection", kp, kt, kt / kp, "<= 1.15");
    std::printf("%-32s %10.1f %10.1f %7.2f %8s\n", "click, new connection", fp, ft, ft / fp, "<= 2.00");
    std::printf("TLS connections resumed: %d of %d\n", tlsState->Resumed, tlsState->Connections);
    return 0;
}
