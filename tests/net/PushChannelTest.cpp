// The pages' push channel through real upgrades and long-polls on loopback:
// who may open one, what the core's handler decides, messages one at a
// time, the bounds on what a client sends or refuses to take, and the end
// of every channel.
#include "NetTestSupport.h"

#include "WsTestClient.h"

#include <atomic>
#include <optional>

using namespace std::chrono_literals;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using error_code = boost::system::error_code;

namespace {

constexpr char kLive[] = "/_quibo/live";

bool Waits(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A listener whose channel handler refuses "?refuse" as a gone page, keeps
// nothing of "?drop" and keeps every other channel, counting what each one
// tells the core.
class PushChannelTest : public TServerFixture {
protected:
    struct TSeen {
        std::string Params;
        bool LongPoll = false;
        std::thread::id Thread;
    };

    void SetUp() override
    {
        TServerFixture::SetUp();
        WriteFile("a.txt", "a");
        Wire(*Server);
    }

    void Wire(THttpServer& server)
    {
        server.ChannelPath = [](std::string_view path) { return path == kLive; };
        server.Settings.AllowOrigins = {"https://app.example.com", "other.example:8443"};
        server.OnChannel = [this](THttpConnection& c, THttpGetFlag& flags, const std::shared_ptr<TPushChannel>& ch) {
            Seen.Add({c.Params, ch->LongPoll(), std::this_thread::get_id()});
            if (c.Params.find("refuse") != std::string::npos)
                return c.Answer(flags, 404, "text/plain", "gone\n", {{"X-Quibo-Session", "gone"}});
            if (c.Params.find("drop") != std::string::npos)
                return;
            ch->OnWritable = [this, weak = std::weak_ptr<TPushChannel>(ch)] {
                Threads.Add(std::this_thread::get_id());
                ++Writable;
                if (Next < Script.size() && weak.lock()->Send(Script[Next]))
                    ++Next;
            };
            ch->OnClosed = [this] {
                Threads.Add(std::this_thread::get_id());
                Closed.Add(1);
            };
            Kept.push_back(ch);
        };
    }

    std::string Own() const { return "http://127.0.0.1:" + std::to_string(Port); }

    // Core thread.
    std::shared_ptr<TPushChannel> Channel(std::size_t i = 0) { return Kept.at(i); }

    TRecorder<TSeen> Seen;
    TRecorder<int> Closed;
    TRecorder<std::thread::id> Threads;
    // Core thread only.
    std::vector<std::shared_ptr<TPushChannel>> Kept;
    std::vector<std::string> Script; // sent one by one as the channel is writable
    std::size_t Next = 0;
    int Writable = 0;
};

// Only a page of the server's own host or of an allowed origin reaches the
// core, and the core's refusal is what the client sees.
TEST_F(PushChannelTest, WhoMayOpenAChannel)
{
    StartServer();
    struct TCase {
        const char* Name;
        bool Poll;
        std::string Origin;
        const char* Params;
        int Status;
        bool ReachesCore;
        const char* Headers = "";
    };
    const std::string own = Own();
    const TCase cases[] = {
        {"no Origin", false, "", "p=1", 403, false},
        {"a forged Origin", false, "http://evil.example", "p=1", 403, false},
        {"the own host on another port", false, "http://127.0.0.1:1", "p=1", 403, false},
        {"the own host without its port", false, "http://127.0.0.1", "p=1", 403, false},
        {"an Origin without a scheme", false, "127.0.0.1:" + std::to_string(Port), "p=1", 403, false},
        {"an allowed origin in another scheme", false, "http://app.example.com", "p=1", 403, false},
        {"the page's own", false, own, "p=1", 101, true},
        {"the own host in other letters", false, "HTTP://127.0.0.1:" + std::to_string(Port), "p=1", 101, true},
        {"an allowed origin", false, "https://app.example.com", "p=1", 101, true},
        {"an allowed host in any scheme", false, "https://other.example:8443", "p=1", 101, true},
        {"a page the core says is gone", false, own, "p=1&refuse", 404, true},
        {"a long-poll from another site", true, "http://evil.example", "p=1&refuse", 403, false},
        {"a long-poll without Origin", true, "", "p=1&refuse", 404, true},
        {"a handshake whose upgrade a proxy dropped", true, "", "p=1", 400, false,
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto before = Seen.Count();
        const std::string target = std::string(kLive) + "?" + c.Params;
        if (c.Poll) {
            const auto res = Fetch(target, (c.Origin.empty() ? "" : "Origin: " + c.Origin + "\r\n") + c.Headers);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->Status, c.Status);
            if (c.Status == 404) {
                EXPECT_EQ(res->Header("X-Quibo-Session"), "gone");
            }
        } else {
            TWsClient client;
            websocket::response_type res;
            const auto ec = client.Upgrade(Port, target, c.Origin, res);
            EXPECT_EQ(int(res.result_int()), c.Status);
            EXPECT_EQ(!ec, c.Status == 101) << ec.message();
            if (c.Status == 404) {
                EXPECT_EQ(res["X-Quibo-Session"], "gone");
            }
        }
        EXPECT_EQ(Seen.Count() - before, c.ReachesCore ? 1u : 0u);
    }
    const auto seen = Seen.Values();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().LongPoll);
    EXPECT_FALSE(seen.front().LongPoll);
}

// A channel's connection counts among its peer's; over the bound the
// upgrade never gets an answer, and the core never hears of it.
TEST_F(PushChannelTest, ChannelsCountAgainstThePeersConnections)
{
    Server->Settings.MaxClientsPerPeer = 3;
    StartServer();
    std::vector<std::unique_ptr<TWsClient>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<TWsClient>());
        websocket::response_type res;
        ASSERT_FALSE(open.back()->Upgrade(Port, std::string(kLive) + "?n=" + std::to_string(i), Own(), res));
    }
    ASSERT_TRUE(Waits([&] { return Server->ChannelCount() == 3; }));
    TWsClient extra;
    websocket::response_type res;
    const auto refused = extra.Upgrade(Port, std::string(kLive) + "?n=3", Own(), res);
    EXPECT_TRUE(refused);
    EXPECT_NE(refused, websocket::error::upgrade_declined); // closed, never answered
    EXPECT_EQ(Seen.Count(), 3u);
    open.pop_back(); // its channel ends and gives its place back
    ASSERT_TRUE(Waits([&] { return Closed.Count() == 1; }));
    TWsClient again;
    EXPECT_FALSE(again.Upgrade(Port, std::string(kLive) + "?n=4", Own(), res));
}

// One message at a time: Send refuses while the last is being written and
// OnWritable says when the next may go; all arrive, in order. A handler
// that keeps nothing, or a core that closes, ends the channel with "going
// away", and OnClosed comes once.
TEST_F(PushChannelTest, MessagesGoOneAtATimeInOrder)
{
    StartServer();
    TWsClient client;
    websocket::response_type res;
    ASSERT_FALSE(client.Upgrade(Port, std::string(kLive) + "?p=1", Own(), res));
    ASSERT_TRUE(Seen.WaitForCount(1));
    constexpr int kMessages = 50;
    const auto [first, second] = OnCore([this] {
        for (int i = 1; i < kMessages; ++i)
            Script.push_back("m" + std::to_string(i) + std::string(std::size_t(i) * 1000, '.'));
        const bool sent = Channel()->Send("m0");
        return std::pair(sent, Channel()->Send("too soon"));
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    for (int i = 0; i < kMessages; ++i) {
        std::string text;
        ASSERT_FALSE(client.Read(text)) << i;
        EXPECT_EQ(text.substr(0, text.find('.')), "m" + std::to_string(i));
    }
    ASSERT_TRUE(Waits([&] { return OnCore([this] { return Writable; }) == kMessages; }));
    EXPECT_EQ(Server->ChannelCount(), 1u);

    OnCore([this] { Channel()->Close(); });
    std::string text;
    EXPECT_EQ(client.Read(text), websocket::error::closed);
    EXPECT_EQ(client.CloseCode(), websocket::close_code::going_away);
    ASSERT_TRUE(Closed.WaitForCount(1));
    EXPECT_TRUE(OnCore([this] { return Channel()->Closed() && !Channel()->Send("late"); }));
    EXPECT_TRUE(Waits([&] { return Server->ChannelCount() == 0; }));

    TWsClient dropped;
    ASSERT_FALSE(dropped.Upgrade(Port, std::string(kLive) + "?drop", Own(), res));
    EXPECT_EQ(dropped.Read(text), websocket::error::closed);
    EXPECT_EQ(dropped.CloseCode(), websocket::close_code::going_away);
    EXPECT_TRUE(Waits([&] { return Server->ChannelCount() == 0 && Server->ClientCount() == 0; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Closed.Count(), 1u);
}

// What a page sends is read and dropped, within bounds: a message over the
// cap closes with 1009, a flood of frames (data or pings) with 1008.
TEST_F(PushChannelTest, IncomingFramesAreBounded)
{
    Server->Settings.ChannelWindowFrames = 40;
    StartServer();
    struct TCase {
        const char* Name;
        std::function<void(TWsClient&)> Act;
        std::optional<std::uint16_t> CloseCode; // none: the channel stays open
    } const cases[] = {
        {"a message at the cap", [](TWsClient& c) { EXPECT_FALSE(c.Write(std::string(4096, 'x'))); }, std::nullopt},
        {"a few small messages", [](TWsClient& c) { for (int i = 0; i < 10; ++i) EXPECT_FALSE(c.Write("hi")); },
         std::nullopt},
        {"a message over the cap", [](TWsClient& c) { EXPECT_FALSE(c.WriteRawFrame(4097)); },
         std::uint16_t(websocket::close_code::too_big)},
        {"a flood of messages", [](TWsClient& c) { for (int i = 0; i < 100; ++i) c.Write("hi"); },
         std::uint16_t(websocket::close_code::policy_error)},
        {"a flood of pings", [](TWsClient& c) { for (int i = 0; i < 100; ++i) c.Ping(); },
         std::uint16_t(websocket::close_code::policy_error)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The last case's channel has ended.
        ASSERT_TRUE(Waits([&] { return Closed.Count() == Seen.Count(); }));
        const auto closedBefore = Closed.Count();
        TWsClient client;
        websocket::response_type res;
        ASSERT_FALSE(client.Upgrade(Port, std::string(kLive) + "?p=1", Own(), res));
        ASSERT_TRUE(Waits([&] { return OnCore([this] { return Kept.size(); }) == Seen.Count(); }));
        c.Act(client);
        std::string text;
        if (c.CloseCode) {
            // The close frame comes first; answering it may fail once the
            // server is gone.
            const auto readError = client.Read(text);
            EXPECT_TRUE(readError);
            EXPECT_EQ(client.CloseCode(), *c.CloseCode) << readError.message();
            EXPECT_TRUE(Closed.WaitForCount(closedBefore + 1));
        } else {
            EXPECT_TRUE(OnCore([this] { return Kept.back()->Send("still open"); }));
            EXPECT_FALSE(client.Read(text));
            EXPECT_EQ(text, "still open");
            EXPECT_EQ(Closed.Count(), closedBefore);
        }
    }
}

// A client that takes nothing holds one message until the transfer
// deadline, never a queue: Send keeps refusing, then the channel ends.
TEST_F(PushChannelTest, AClientThatNeverReadsIsCutAtTheDeadline)
{
    Server->Settings.KeepAliveTimeXferSec = 1;
    Server->Settings.MinSendRateBytes = 8 << 20; // 8 MiB: due after 1 + 1 s
    StartServer();
    TWsClient client;
    websocket::response_type res;
    ASSERT_FALSE(client.Upgrade(Port, std::string(kLive) + "?p=1", Own(), res, 4096));
    ASSERT_TRUE(Seen.WaitForCount(1));
    EXPECT_TRUE(OnCore([this] { return Channel()->Send(std::string(8 << 20, 'x')); }));
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(OnCore([this] { return Channel()->Send("more"); }));
    }
    ASSERT_TRUE(Closed.WaitForCount(1));
    EXPECT_EQ(OnCore([this] { return Writable; }), 0);
    EXPECT_TRUE(Waits([&] { return Server->ChannelCount() == 0 && Server->ClientCount() == 0; }));
}

// An idle channel is pinged; a page that answers stays, one that does not
// is closed after the next interval.
TEST_F(PushChannelTest, IdleChannelsArePingedAndSilentOnesClosed)
{
    Server->Settings.ChannelPingSec = 1;
    StartServer();
    TWsClient answering, silent;
    websocket::response_type res;
    ASSERT_FALSE(answering.Upgrade(Port, std::string(kLive) + "?answers", Own(), res));
    ASSERT_FALSE(silent.Upgrade(Port, std::string(kLive) + "?silent", Own(), res));
    ASSERT_TRUE(Seen.WaitForCount(2));
    // The silent page never reads, so it never answers a ping.
    std::thread later([this] {
        std::this_thread::sleep_for(3500ms);
        OnCore([this] { return Channel(0)->Send("still here"); });
    });
    std::string text;
    const auto ec = answering.Read(text, 6s);
    later.join();
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(text, "still here");
    EXPECT_GE(answering.Pings.load(), 2);
    EXPECT_EQ(Closed.Count(), 1u); // the silent one, after two intervals
    EXPECT_TRUE(OnCore([this] { return Channel(1)->Closed() && !Channel(0)->Closed(); }));
    EXPECT_TRUE(silent.Read(text));
    EXPECT_GE(silent.Pings.load(), 1);
}

// A plain GET of the address is a long-poll: held until the core's first
// Send (200, never cached), a Close or the deadline (204), and the
// connection goes on; a client that leaves ends it too.
TEST_F(PushChannelTest, LongPollIsAnsweredOnceAndEnds)
{
    Server->Settings.PollHoldSec = 1;
    StartServer();
    struct TCase {
        const char* Name;
        std::function<void()> Core; // what the core does once the poll is held
        int Status;                 // 0: the client leaves
        const char* Body;
    } const cases[] = {
        {"answered by Send", [this] { OnCore([this] { return Kept.back()->Send("lines"); }); }, 200, "lines"},
        {"closed by the core", [this] { OnCore([this] { Kept.back()->Close(); }); }, 204, ""},
        {"held until the deadline", [] {}, 204, ""},
        {"the client leaves", [] {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto closedBefore = Closed.Count();
        const auto seenBefore = Seen.Count();
        auto client = std::make_unique<TTestClient>(Port);
        // Its Host names no port, nor may its Origin.
        ASSERT_TRUE(client->Send(GetRequest(std::string(kLive) + "?p=1", "Origin: http://127.0.0.1\r\n")));
        ASSERT_TRUE(Seen.WaitForCount(seenBefore + 1));
        ASSERT_TRUE(Waits([&] { return Server->ChannelCount() == 1; }));
        if (!c.Status) {
            client.reset();
        } else {
            c.Core();
            const auto res = client->Read();
            ASSERT_TRUE(res);
            EXPECT_EQ(res->Status, c.Status);
            EXPECT_EQ(res->Body, c.Body);
            EXPECT_EQ(res->Header("Cache-Control"), "no-store");
            if (c.Status == 200) {
                EXPECT_EQ(res->Header("Content-Type"), "text/html");
            }
            ASSERT_TRUE(client->Send(GetRequest("/a.txt")));
            const auto next = client->Read();
            ASSERT_TRUE(next);
            EXPECT_EQ(next->Body, "a");
        }
        ASSERT_TRUE(Closed.WaitForCount(closedBefore + 1));
        EXPECT_TRUE(OnCore([this] { return Kept.back()->Closed() && !Kept.back()->Send("late"); }));
        EXPECT_EQ(Server->ChannelCount(), 0u);
    }
}

// The listener's end closes every channel ("going away") and every
// OnClosed has run when it is gone, whether its sockets ran on the core's
// loop or on a thread of its own, which hands everything to the core.
TEST_F(PushChannelTest, ShutdownClosesEveryChannelOnEitherBridge)
{
    for (const bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "own thread" : "core loop");
        if (ownThread) {
            OnCore([this] { Server.reset(); });
            Server = std::make_unique<THttpServer>(Core);
            Server->Settings.Addr = "127.0.0.1";
            Server->Settings.Port = 0;
            Wire(*Server);
        }
        StartServer();
        const auto closedBefore = Closed.Count();
        TWsClient ws;
        websocket::response_type res;
        ASSERT_FALSE(ws.Upgrade(Port, std::string(kLive) + "?p=1", Own(), res));
        TTestClient poll(Port);
        ASSERT_TRUE(poll.Send(GetRequest(std::string(kLive) + "?p=2")));
        ASSERT_TRUE(Waits([&] { return Server->ChannelCount() == 2; }));
        OnCore([this] {
            Script = {"second"};
            Next = 0;
            Writable = 0;
            return Kept.at(Kept.size() - 2)->Send("first");
        });
        std::string text;
        ASSERT_FALSE(ws.Read(text));
        EXPECT_EQ(text, "first");
        ASSERT_FALSE(ws.Read(text)); // sent from OnWritable
        EXPECT_EQ(text, "second");
        // Idle again: the core heard that "second" went out.
        ASSERT_TRUE(Waits([&] { return OnCore([this] { return Writable; }) == 2; }));

        const auto closedAtEnd = OnCore([this] {
            Server.reset();
            return Closed.Count();
        });
        EXPECT_EQ(closedAtEnd, closedBefore + 2);
        // The listener does not wait for the closing handshake: the client
        // reads the close frame, then fails to answer it.
        EXPECT_TRUE(ws.Read(text));
        EXPECT_EQ(ws.CloseCode(), websocket::close_code::going_away);
        EXPECT_FALSE(poll.Read());
        for (const auto& seen : Seen.Values())
            EXPECT_EQ(seen.Thread, CoreThreadId);
        for (const auto& id : Threads.Values())
            EXPECT_EQ(id, CoreThreadId);
        OnCore([this] { Kept.clear(); });
        Server = std::make_unique<THttpServer>(Core, Core.Context());
        Server->Settings.Addr = "127.0.0.1";
        Server->Settings.Port = 0;
        Wire(*Server);
    }
}

} // namespace
