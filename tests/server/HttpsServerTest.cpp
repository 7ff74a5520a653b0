// The server program with HTTPS on: what refuses the start, what goes over
// it, and a certificate renewed by SIGHUP.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "ServerProcess.h"
#include "TlsTestClient.h"

using namespace tls_test;

namespace {

// Names the certificate and the key by file name only, such as "server.test.crt", without their
// folder.
void Prepare(TServerProcess& server, const TCertificate& made)
{
    server.WriteFile("config.json", R"({"port":0,"certfile":")" + made.Cert.filename().string() +
                                        R"(","keyfile":")" + made.Key.filename().string() + R"("})");
}

}  // namespace

TEST(HttpsServer, KeyReadableByOthersEndsTheServerWithTheReason)
{
    TServerProcess server;
    const auto made = MakeCertificate(server.Base(), "server.test");
    // Adds read permission for others, giving the mode 0604 that the expected message quotes.
    std::filesystem::permissions(made.Key, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    Prepare(server, made);
    // The "0" argument is the port, which the refusal message repeats; the start must fail and the
    // process must exit with status 1.
    EXPECT_FALSE(server.Start({"0"}));
    EXPECT_EQ(TServerProcess::ExitCode(server.WaitForExit()), 1) << server.Output();
    EXPECT_NE(server.Output().find("quibo-server: cannot listen on port 0: keyfile server.test.key may be read by "
                                   "others (mode 0604); make it readable by its owner only (chmod 600)"),
              std::string::npos)
        << server.Output();
}

TEST(HttpsServer, ServesOverTlsAndRenewsOnHangup)
{
    TServerProcess server;
    const auto made = MakeCertificate(server.Base(), "server.test");
    server.WriteFile("media/hello.txt", "hello");
    Prepare(server, made);
    ASSERT_TRUE(server.Start({"0"})) << server.Output();
    const std::uint16_t port = server.Port();

    // This connection is opened before the renewals and used again after each one, to show that it
    // outlives a certificate change.
    TTlsClient client(port);
    ASSERT_TRUE(client.Open());
    const struct {
        const char* Method;
        const char* Target;
        const char* Body;
        const char* Contains;
    } cases[] = {
        {"GET", "/media/hello.txt", "", "hello"},
        {"GET", "/_quibo/health", "", "{"},
        {"GET", "/_quibo/metrics", "", "quibo_"},
        {"POST", "/cgi-bin/FormHandler", "FirstName=A&LastName=B", "A.B@127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const auto res = client.Request(c.Method, c.Target, c.Body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->result_int(), 200);
        EXPECT_NE(res->body().find(c.Contains), std::string::npos) << res->body();
        // Every answer over TLS carries HSTS for 31536000 seconds, which is 365 days.
        EXPECT_EQ((*res)["Strict-Transport-Security"], "max-age=31536000");
    }

    // The files now hold a new pair, then a key without its certificate.
    const auto renewed = MakeCertificate(server.Base(), "renewed.test");
    // The key of stray matches neither certificate the server holds.
    const auto stray = MakeCertificate(server.Base(), "stray.test");
    // Without overwrite_existing, copy_file would fail because the target files already exist.
    const auto copy = std::filesystem::copy_options::overwrite_existing;
    const struct {
        const char* Name;
        const TCertificate* With;
        bool Cert;
        const char* Said;
        const char* Served;
    } renewals[] = {
        {"a new pair", &renewed, true, "TLS certificate read again from server.test.crt", "renewed.test"},
        {"a key alone", &stray, false, "TLS certificate not renewed: keyfile server.test.key is not the key of",
         "renewed.test"},
    };
    for (const auto& r : renewals) {
        SCOPED_TRACE(r.Name);
        // For "a key alone" only the key is replaced, so the certificate on disk stays
        // renewed.test. The server must refuse that pair and keep serving renewed.test, which is
        // why both rows expect it.
        if (r.Cert) std::filesystem::copy_file(r.With->Cert, made.Cert, copy);
        std::filesystem::copy_file(r.With->Key, made.Key, copy);
        // The hangup asks the server to read the certificate files again.
        ASSERT_EQ(kill(server.Pid(), SIGHUP), 0);
        // Polls the output for up to 100 × 50 ms, which is 5 seconds, before the check below.
        for (int i = 0; i < 100 && server.Output().find(r.Said) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_NE(server.Output().find(r.Said), std::string::npos) << server.Output();
        // A new handshake shows, through the peer name, which certificate is being served now.
        TTlsClient fresh(port);
        ASSERT_TRUE(fresh.Open());
        EXPECT_EQ(fresh.PeerName(), r.Served);
        // The connection from before is served on.
        const auto res = client.Request("GET", "/media/hello.txt");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body(), "hello");
    }
    // After both hangups the server is still up and stops in order with status 0.
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.Stop(), 0);
}
