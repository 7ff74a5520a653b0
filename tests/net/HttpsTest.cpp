// The listener over TLS: who may shake hands, that everything plain HTTP
// serves is served over it, renewal of the certificate, the port that
// redirects to HTTPS, and the fields every answer carries.
#include "NetTestSupport.h"

#include "net/SafeFields.h"

#include "TlsTestClient.h"

#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tls_test;
namespace websocket = beast::websocket;

constexpr char kLive[] = "/live";

class HttpsTest : public TServerFixture {
protected:
    void SetUp() override
    {
        TServerFixture::SetUp();
        First = MakeCertificate(Base, "first.test");
        UseCertificate(First);
        Server->Settings.HandshakeTimeSec = 1;
        WriteFile("page.html", "<p>static</p>");
        Server->OnGetDocument = [](THttpConnection& c, THttpGetFlag& flags) {
            if (c.Path == "/event")
                c.Answer(flags, 200, "text/plain", "clicked");
        };
        Server->OnPostDocument = [](THttpConnection&, THttpGetFlag& flags) { flags = THttpGetFlag::hgAcceptData; };
        Server->OnPostedData = [](THttpConnection& c) {
            c.Answer(200, "text/plain", "got " + std::to_string(c.FDataLen));
        };
        Server->ChannelPath = [](std::string_view path) { return path == kLive; };
        Server->OnChannel = [this](THttpConnection&, THttpGetFlag&, const std::shared_ptr<TPushChannel>& ch) {
            ch->Send("pushed");
            Kept.push_back(ch);
        };
    }
    void TearDown() override
    {
        OnCore([this] { Kept.clear(); });
        TServerFixture::TearDown();
    }
    void UseCertificate(const TCertificate& made)
    {
        Server->Settings.CertFile = made.Cert.string();
        Server->Settings.KeyFile = made.Key.string();
    }
    // The first pair's files now hold another pair's.
    void Overwrite(const TCertificate& with, bool cert, bool key)
    {
        const auto copy = std::filesystem::copy_options::overwrite_existing;
        if (cert)
            std::filesystem::copy_file(with.Cert, First.Cert, copy);
        if (key)
            std::filesystem::copy_file(with.Key, First.Key, copy);
    }

    TCertificate First;
    std::vector<std::shared_ptr<TPushChannel>> Kept; // core thread only
};

// Only TLS 1.2 and 1.3 shake hands, with http/1.1 chosen whatever else is
// offered, and a second connection resumes the first one's session.
TEST_F(HttpsTest, WhoMayShakeHands)
{
    StartServer();
    const struct {
        const char* Name;
        int Version;
        bool Accepted;
    } cases[] = {
        {"TLS 1.0", TLS1_VERSION, false},
        {"TLS 1.1", TLS1_1_VERSION, false},
        {"TLS 1.2", TLS1_2_VERSION, true},
        {"TLS 1.3", TLS1_3_VERSION, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTlsClient client(Port, c.Version, c.Version);
        ASSERT_FALSE(client.Connect());
        const error_code ec = client.Handshake();
        EXPECT_EQ(!ec, c.Accepted) << ec.message();
        if (!c.Accepted)
            continue;
        EXPECT_EQ(client.Alpn(), "http/1.1");
        EXPECT_EQ(client.PeerName(), "first.test");
        // A TLS 1.3 ticket comes after the handshake, with the first answer.
        ASSERT_TRUE(client.Request("GET", "/page.html"));
        SSL_SESSION* session = client.Session();
        TTlsClient again(Port, c.Version, c.Version);
        EXPECT_TRUE(again.Open(session));
        EXPECT_TRUE(again.Resumed());
        SSL_SESSION_free(session);
    }
}

// What is no TLS handshake, or one that stalls or breaks off, ends the
// connection without an answer and disturbs no one else.
TEST_F(HttpsTest, BrokenHandshakesEndTheConnection)
{
    StartServer();
    {
        SCOPED_TRACE("plain HTTP to the TLS port");
        TTestClient plain(Port);
        ASSERT_TRUE(plain.Send(GetRequest("/page.html")));
        EXPECT_FALSE(plain.Read());
    }
    {
        SCOPED_TRACE("stalls past the deadline");
        TTestClient silent(Port);
        ASSERT_TRUE(silent.Connected());
        // Well before the header and idle deadlines would end it.
        EXPECT_TRUE(silent.ClosedByPeer());
    }
    {
        SCOPED_TRACE("aborts mid-handshake");
        TTestClient partial(Port);
        // The first bytes of a ClientHello, and then nothing more.
        ASSERT_TRUE(partial.Send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)));
        partial.Close();
    }
    TTlsClient client(Port);
    ASSERT_TRUE(client.Open());
    const auto res = client.Request("GET", "/page.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body(), "<p>static</p>");
}

// A connection in its handshake holds its peer's share like any other.
TEST_F(HttpsTest, HandshakesCountAgainstThePeersConnections)
{
    Server->Settings.MaxClientsPerPeer = 1;
    Server->Settings.HandshakeTimeSec = 20;
    StartServer();
    TTestClient stalled(Port);
    ASSERT_TRUE(stalled.Connected());
    ASSERT_TRUE(stalled.Quiet());
    TTlsClient second(Port);
    ASSERT_FALSE(second.Connect());
    EXPECT_TRUE(second.Handshake());
    stalled.Close();
    // Its place is given back once it has gone.
    bool served = false;
    for (int i = 0; i < 50 && !served; ++i) {
        TTlsClient third(Port);
        served = third.Open();
        if (!served)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
}

// Files, core answers, posted bodies and the push channel all go over TLS.
TEST_F(HttpsTest, EverythingPlainHttpServes)
{
    StartServer();
    TTlsClient client(Port);
    ASSERT_TRUE(client.Open());
    const std::string big(300 * 1024, 'z'); // larger than a file sent with its head
    WriteFile("big.bin", big);
    const struct {
        const char* Method;
        const char* Target;
        std::string Body;
        std::string Expected;
    } cases[] = {
        {"GET", "/page.html", "", "<p>static</p>"},
        {"GET", "/big.bin", "", big},
        {"GET", "/event", "", "clicked"},
        {"POST", "/upload", std::string(200 * 1024, 'u'), "got 204800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const auto res = client.Request(c.Method, c.Target, c.Body); // one kept-alive connection
        ASSERT_TRUE(res);
        EXPECT_EQ(res->result_int(), 200);
        EXPECT_TRUE(res->body() == c.Expected) << res->body().size();
        EXPECT_EQ((*res)["Strict-Transport-Security"], "max-age=31536000");
    }

    TTlsClient wsClient(Port);
    ASSERT_TRUE(wsClient.Open());
    websocket::stream<TTlsClient::TStream&> channel(wsClient.Stream());
    channel.set_option(websocket::stream_base::decorator([this](websocket::request_type& req) {
        req.set(http::field::origin, "https://127.0.0.1:" + std::to_string(Port));
    }));
    ASSERT_FALSE(wsClient.Await([&](auto done) {
        channel.async_handshake("127.0.0.1:" + std::to_string(Port), kLive, std::move(done));
    }));
    beast::flat_buffer message;
    ASSERT_FALSE(wsClient.Await([&](auto done) { channel.async_read(message, std::move(done)); }));
    EXPECT_EQ(beast::buffers_to_string(message.data()), "pushed");
}

// After a renewal new connections get the new certificate while an open
// one goes on with its own; a pair that cannot serve leaves the old one.
TEST_F(HttpsTest, RenewalWithoutARestart)
{
    StartServer();
    TTlsClient old(Port);
    ASSERT_TRUE(old.Open());
    ASSERT_TRUE(old.Request("GET", "/page.html"));

    const auto second = MakeCertificate(Base, "second.test");
    const auto third = MakeCertificate(Base, "third.test");
    const struct {
        const char* Name;
        bool Cert, Key;
        const TCertificate* With;
        bool Taken;
        const char* Served;
    } cases[] = {
        {"a certificate without its key", true, false, &second, false, "first.test"},
        {"a whole new pair", true, true, &second, true, "second.test"},
        {"a key without its certificate", false, true, &third, false, "second.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Overwrite(*c.With, c.Cert, c.Key);
        const std::string error = OnCore([this] { return Server->ReloadCertificate(); });
        EXPECT_EQ(error.empty(), c.Taken) << error;
        TTlsClient fresh(Port);
        ASSERT_TRUE(fresh.Open());
        EXPECT_EQ(fresh.PeerName(), c.Served);
        EXPECT_TRUE(fresh.Request("GET", "/page.html"));
        // The connection from before every renewal is served on.
        const auto res = old.Request("GET", "/event");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body(), "clicked");
        EXPECT_EQ(old.PeerName(), "first.test");
    }
}

// The listener refuses to start with a key others may read, or a pair that
// does not belong together, and says why.
TEST_F(HttpsTest, KeyFilesThatCannotServe)
{
    const auto other = MakeCertificate(Base, "other.test");
    const struct {
        const char* Name;
        std::function<void()> Spoil;
        const char* Reason;
    } cases[] = {
        {"key readable by the group",
         [&] { std::filesystem::permissions(First.Key, std::filesystem::perms::group_read,
                                            std::filesystem::perm_options::add); },
         "make it readable by its owner only (chmod 600)"},
        {"key of another certificate", [&] { Server->Settings.KeyFile = other.Key.string(); },
         "is not the key of the certificate"},
        {"no key file", [&] { Server->Settings.KeyFile = (Base / "missing.key").string(); }, "missing.key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        UseCertificate(First);
        std::filesystem::permissions(First.Key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        c.Spoil();
        EXPECT_EQ(OnCore([this] { return Server->Start(); }), -1);
        EXPECT_NE(Server->LastError().find(c.Reason), std::string::npos) << Server->LastError();
        EXPECT_FALSE(Server->Listening());
    }
}

// The plain port answers every request with the same host and target over
// HTTPS, and nothing else.
TEST_F(HttpsTest, RedirectPortSendsClientsToHttps)
{
    Server->Settings.RedirectPort = 0;
    StartServer();
    const std::uint16_t plain = Server->RedirectPort();
    ASSERT_NE(plain, 0);
    const std::string https = "https://shop.example:" + std::to_string(Port);
    const struct {
        std::string Request;
        int Status;
        std::string Location;
    } cases[] = {
        {"GET /event?a=1&b=2 HTTP/1.1\r\nHost: shop.example:8080\r\n\r\n", 301, https + "/event?a=1&b=2"},
        {"GET /page.html HTTP/1.1\r\nHost: shop.example\r\n\r\n", 301, https + "/page.html"},
        {"POST /upload HTTP/1.1\r\nHost: shop.example\r\nContent-Length: 3\r\n\r\nabc", 301, https + "/upload"},
        {"GET / HTTP/1.1\r\nHost: [::1]:80\r\n\r\n", 301, "https://[::1]:" + std::to_string(Port) + "/"},
        {"GET / HTTP/1.1\r\nHost: evil\"<x>\r\n\r\n", 400, ""},
        {"GET / HTTP/1.0\r\n\r\n", 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request);
        TTestClient client(plain);
        ASSERT_TRUE(client.Send(c.Request));
        const auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, c.Status);
        EXPECT_EQ(res->Header("Location"), c.Location);
        EXPECT_EQ(res->Header("Strict-Transport-Security"), "");
    }
}

// Every kind of answer carries the safe fields; what the core made for one
// request is not to be kept, a file may be.
class AnswerFieldsTest : public TServerFixture {};

TEST_F(AnswerFieldsTest, OnEveryKindOfAnswer)
{
    WriteFile("page.html", "<p>static</p>");
    WriteFile("kept.html", "<p>kept</p>");
    Server->Settings.FrameAncestors = {"https://portal.example"};
    Server->OnGetDocument = [](THttpConnection& c, THttpGetFlag& flags) {
        if (c.Path == "/event")
            c.Answer(flags, 200, "text/plain", "clicked");
        if (c.Path == "/cached")
            c.Answer(flags, 200, "text/plain", "kept", {{"Cache-Control", "max-age=60"}});
    };
    StartServer();
    const struct {
        const char* Target;
        int Status;
        const char* CacheControl;
    } cases[] = {
        {"/page.html", 200, ""},
        {"/event", 200, "no-store"},
        {"/cached", 200, "max-age=60"},
        {"/missing", 404, "no-store"},
        {"/../x", 403, "no-store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const auto res = Fetch(c.Target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, c.Status);
        EXPECT_EQ(res->Header("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(res->Header("Content-Security-Policy"),
                  "frame-ancestors 'self' https://portal.example; object-src 'none'; base-uri 'self'");
        EXPECT_EQ(res->Header("Referrer-Policy"), "same-origin");
        EXPECT_EQ(res->Header("Cache-Control"), c.CacheControl);
        EXPECT_EQ(res->Header("Strict-Transport-Security"), ""); // plain HTTP
    }
}

// The host part of a redirect, from the Host field.
TEST(HttpsLocation, FromTheHostField)
{
    const struct {
        const char* Host;
        const char* Target;
        std::uint16_t Port;
        std::optional<std::string> Location;
    } cases[] = {
        {"a.example", "/x?y", 443, "https://a.example/x?y"},
        {"a.example:80", "/", 8443, "https://a.example:8443/"},
        {"[2001:db8::1]:80", "/p", 443, "https://[2001:db8::1]/p"},
        {"", "/", 443, std::nullopt},
        {"a.example", "http://b.example/", 443, std::nullopt},
        {"a.example/evil", "/", 443, std::nullopt},
        {"a@b.example", "/", 443, std::nullopt},
        {"[::1", "/", 443, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Host);
        EXPECT_EQ(qbHttpsLocation(c.Host, c.Target, c.Port), c.Location);
    }
}

} // namespace
