// POST admission and body reception: the admission handler decides on the
// header alone, an admitted body lands whole in the connection's buffer.
#include "NetTestSupport.h"

#include <atomic>
#include <stdexcept>

namespace {

// Lets a test see when the listener lets go of a connection object.
std::atomic<int> GConnectionsAlive{0};

// The global count rises and falls with construction and destruction, so a test can wait until the
// listener has really destroyed a connection object.
class TCountedConnection : public THttpConnection {
public:
    TCountedConnection() { ++GConnectionsAlive; }
    ~TCountedConnection() override { --GConnectionsAlive; }
};

// Extra header lines go before the blank line that ends the header; no body bytes are added here.
std::string PostHeader(const std::string& path, std::size_t length, const std::string& extra = "")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/binary\r\nContent-Length: " +
           std::to_string(length) + "\r\n" + extra + "\r\n";
}

// 251 is prime and 131 is not a multiple of it, so every 251 bytes run through all values 0 to
// 250. The zero bytes catch any code that treats the body as a C string.
std::string Pattern(std::size_t size, unsigned seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = char((i * 131 + seed) % 251); // includes zero bytes
    return s;
}

// Preset holds the flag as it stood when the handler was entered, before the handler changed it,
// so a test sees the server's own choice.
struct TAdmission {
    std::string Method, Path, ContentType;
    std::int64_t ContentLength = 0;
    THttpFields Header;
    THttpGetFlag Preset{};
    std::thread::id Thread;
};

// ZeroTerminated records whether the byte right after the body is a zero. Capacity records how
// much the buffer has reserved at that moment.
struct TPosted {
    std::string Path;
    std::string Body;
    bool ZeroTerminated = false;
    std::thread::id Thread;
    std::size_t Capacity = 0;
};

class HttpPostTest : public TServerFixture {
protected:
    void SetUp() override
    {
        TServerFixture::SetUp();
        // The counter is global, so it is reset before each test starts counting.
        GConnectionsAlive = 0;
        // Every accepted connection is built through this factory, so the counter sees every
        // connection object.
        Server->ClientClass = [] { return std::make_unique<TCountedConnection>(); };
        // Admits a body when the path starts with /accept, leaves the flag
        // otherwise unless the test set one.
        Server->OnPostDocument = [this](THttpConnection& c, THttpGetFlag& flag) {
            // The record is taken before flag is touched, so Preset shows the server's value.
            Admissions.Add({c.Method, c.Path, c.RequestContentType, c.RequestContentLength, c.RequestFields, flag,
                            std::this_thread::get_id()});
            if (c.Path.rfind("/accept", 0) == 0) {
                // A /accept path is always admitted, whatever Verdict holds.
                flag = THttpGetFlag::hgAcceptData;
            } else if (auto f = Verdict.load(); f != THttpGetFlag::hgSendDoc) {
                flag = f;
            }
        };
        // Each admitted body is recorded. /accept/throw then fails the handler, /accept/silent
        // sends no answer, and every other path gets "got N".
        Server->OnPostedData = [this](THttpConnection& c) {
            TPosted p{c.Path, std::string(c.FPostedRawData.data(), std::size_t(c.FDataLen)),
                      c.FPostedRawData[std::size_t(c.FDataLen)] == '\0', std::this_thread::get_id(),
                      c.FPostedRawData.capacity()};
            Posted.Add(p);
            if (c.Path == "/accept/throw")
                throw std::runtime_error("posted data handler failure");
            if (c.Path != "/accept/silent")
                c.Answer(200, "text/html", "got " + std::to_string(c.FDataLen));
        };
        WriteFile("a.txt", "a");
    }

    // Each recorder is filled on the core thread and read from the test thread.
    TRecorder<TAdmission> Admissions;
    TRecorder<TPosted> Posted;
    // Verdict is atomic because the test thread writes it while the core thread reads it in the
    // admission handler.
    std::atomic<THttpGetFlag> Verdict{THttpGetFlag::hgSendDoc}; // hgSendDoc: leave the preset
};

// Only the header is sent, with a large Content-Length and no body. The answer must come without
// the server waiting for bytes that never arrive. For /cgi-bin/x the preset is 404, and 403 or 401
// replace it when the handler sets them. /../outside arrives with 403 already preset.
TEST_F(HttpPostTest, AdmissionDecidesOnTheHeaderAlone)
{
    StartServer();
    struct TCase {
        const char* Path;
        THttpGetFlag Set; // hgSendDoc: leave the preset
        THttpGetFlag Preset;
        int Status;
    };
    const TCase cases[] = {
        {"/cgi-bin/x", THttpGetFlag::hg403, THttpGetFlag::hg404, 403},
        {"/cgi-bin/x", THttpGetFlag::hgSendDoc, THttpGetFlag::hg404, 404},
        {"/cgi-bin/x", THttpGetFlag::hg401, THttpGetFlag::hg404, 401},
        {"/../outside", THttpGetFlag::hgSendDoc, THttpGetFlag::hg403, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " " + std::to_string(c.Status));
        Verdict = c.Set;
        std::size_t before = Admissions.Count();
        TTestClient client(Port);
        ASSERT_TRUE(client.Connected());
        // Only the header goes out; the answer must come without the body.
        ASSERT_TRUE(client.Send(PostHeader(c.Path, 62914561, "X-Custom: 1\r\n")));
        auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, c.Status);
        // The unread body stays on the socket, so the connection cannot go on and is closed.
        EXPECT_FALSE(res->KeepAlive);
        EXPECT_TRUE(client.ClosedByPeer());

        auto seen = Admissions.Values();
        ASSERT_EQ(seen.size(), before + 1);
        const auto& a = seen.back();
        EXPECT_EQ(a.Method, "POST");
        EXPECT_EQ(a.Path, c.Path);
        EXPECT_EQ(a.ContentType, "application/binary");
        EXPECT_EQ(a.ContentLength, 62914561);
        // The custom field arrives last, so the handler sees the header fields in their sent
        // order.
        EXPECT_EQ(a.Header.back(), (THttpField{"X-Custom", "1"}));
        EXPECT_EQ(a.Preset, c.Preset);
        EXPECT_EQ(a.Thread, CoreThreadId);
    }
    // None of the refused bodies reaches OnPostedData.
    EXPECT_EQ(Posted.Count(), 0u);
}

TEST_F(HttpPostTest, AdmittedBodyArrivesWholeAndTheConnectionGoesOn)
{
    StartServer();
    // The big body is 5 MiB and 17 bytes, so it never lines up with the 256 KiB pieces it is sent
    // in.
    const std::string big = Pattern(5 * 1024 * 1024 + 17, 1);
    const std::string small = Pattern(300, 2);
    TTestClient client(Port);
    ASSERT_TRUE(client.Connected());

    // Header together with the first body bytes, then the rest in pieces.
    ASSERT_TRUE(client.Send(PostHeader("/accept/big", big.size()) + big.substr(0, 1000)));
    // The rest follows in 256 KiB sends, so the body spans many reads on the server side.
    for (std::size_t at = 1000; at < big.size(); at += 256 * 1024)
        ASSERT_TRUE(client.Send(big.substr(at, 256 * 1024)));
    auto first = client.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Status, 200);
    EXPECT_EQ(first->Body, "got " + std::to_string(big.size()));
    EXPECT_TRUE(first->KeepAlive);

    // A second body and a GET in one go: the buffer is reused and the bytes
    // after the body are the next request.
    ASSERT_TRUE(client.Send(PostHeader("/accept/small", small.size()) + small + GetRequest("/a.txt")));
    // The second post and the GET go out in one send. The server must stop the body at exactly 300
    // bytes and parse what follows as a new request.
    auto second = client.Read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Body, "got 300");
    auto third = client.Read();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Body, "a");

    auto posted = Posted.Values();
    ASSERT_EQ(posted.size(), 2u);
    // EXPECT_TRUE on == keeps a failure from printing two multi-megabyte strings.
    EXPECT_TRUE(posted[0].Body == big);
    EXPECT_TRUE(posted[0].ZeroTerminated);
    EXPECT_EQ(posted[0].Thread, CoreThreadId);
    EXPECT_TRUE(posted[1].Body == small);
    EXPECT_TRUE(posted[1].ZeroTerminated);
    // The kept-alive connection let the big buffer go.
    EXPECT_LT(posted[1].Capacity, std::size_t(1) << 20);
}

TEST_F(HttpPostTest, ExpectContinueGetsTheInterimAnswerBeforeTheBody)
{
    StartServer();
    TTestClient client(Port);
    // The body is sent only after the 100 interim answer has been read, so the server must send
    // that answer before it can receive the body.
    ASSERT_TRUE(client.Send(PostHeader("/accept/continue", 5, "Expect: 100-continue\r\n")));
    auto interim = client.Read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->Status, 100);
    ASSERT_TRUE(client.Send("hello"));
    auto res = client.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Body, "got 5");
}

TEST_F(HttpPostTest, DisconnectMidBodyRoutesNothingAndFreesTheConnection)
{
    StartServer();
    {
        // 100 KiB of a 1 MiB body is sent, then the client is destroyed at the end of the block,
        // closing the socket mid-body.
        TTestClient client(Port);
        ASSERT_TRUE(client.Send(PostHeader("/accept/partial", 1024 * 1024) + std::string(100 * 1024, 'p')));
        ASSERT_TRUE(Admissions.WaitForCount(1));
    }
    // The test waits up to about five seconds for the connection object to be destroyed.
    for (int i = 0; i < 500 && GConnectionsAlive != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(GConnectionsAlive, 0);
    EXPECT_EQ(Posted.Count(), 0u);
    // Whatever was queued for the core thread has run by now.
    OnCore([] {});
    EXPECT_EQ(Posted.Count(), 0u);
    // The server still serves other clients after the broken post.
    auto res = Fetch("/a.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Body, "a");
}

// A post with no length, or only a chunked body, is refused with 411 before admission, so the
// handler never runs.
TEST_F(HttpPostTest, PostWithoutContentLengthGets411)
{
    StartServer();
    const char* requests[] = {
        "POST /accept/x HTTP/1.1\r\nHost: a\r\n\r\n",
        "POST /accept/x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        TTestClient client(Port);
        ASSERT_TRUE(client.Send(request));
        const auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, 411);
        EXPECT_TRUE(client.ClosedByPeer());
    }
    EXPECT_EQ(Admissions.Count(), 0u);
}

// A handler that throws leads to a 500 answer and a closed connection. A handler that stays silent
// leads to a close without any answer. Both bodies were still handed over, hence two records.
TEST_F(HttpPostTest, FailedOrSilentPostedDataHandlerEndsTheConnection)
{
    StartServer();
    {
        TTestClient client(Port);
        ASSERT_TRUE(client.Send(PostHeader("/accept/throw", 3) + "abc"));
        auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, 500);
        EXPECT_TRUE(client.ClosedByPeer());
    }
    {
        TTestClient client(Port);
        ASSERT_TRUE(client.Send(PostHeader("/accept/silent", 3) + "abc"));
        EXPECT_TRUE(client.ClosedByPeer());
    }
    EXPECT_EQ(Posted.Count(), 2u);
}

TEST_F(HttpPostTest, AnnouncedBodiesCostNothingUntilTheirBytesCome)
{
    // Five idle clients announce 5 × 2^18 bytes, a quarter more than this 1 MiB bound. The small
    // post still succeeds, which shows an announced length is not charged before its bytes arrive.
    Server->Settings.MaxPendingBodyBytes = 1 << 20;
    StartServer();
    // More than the bound announced, nothing sent.
    std::vector<std::unique_ptr<TTestClient>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<TTestClient>(Port));
        ASSERT_TRUE(idle.back()->Send(PostHeader("/accept/idle", 1 << 18)));
    }
    ASSERT_TRUE(Admissions.WaitForCount(5));
    OnCore([] {}); // admitted on the I/O side by now
    TTestClient small(Port);
    ASSERT_TRUE(small.Send(PostHeader("/accept/small", 29) + std::string(29, 's')));
    const auto res = small.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Body, "got 29");
}

// Each run sets only one bound to 100000 and leaves the other at 0, which means unbounded. All
// clients share one address, so in both runs the single bound limits them. The server is stopped
// and restarted with the new settings.
TEST_F(HttpPostTest, BodiesStillArrivingAreBoundedTogetherAndPerPeer)
{
    struct TCase {
        const char* name;
        std::uint64_t total, perPeer;
    } const cases[] = {{"over all connections", 100000, 0}, {"from one address", 0, 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnCore([this] { Server->Stop(); });
        Server->Settings.MaxPendingBodyBytes = c.total;
        Server->Settings.MaxBodyBytesPerPeer = c.perPeer;
        StartServer();
        const auto admitted = Admissions.Count();
        const auto post = [&](TTestClient& client, std::size_t length, std::size_t sent) {
            return client.Send(PostHeader("/accept/body", length) + std::string(sent, 'b'));
        };
        // Below one read's room a body is charged whole at once: 60,001 held.
        TTestClient first(Port);
        // 50000 of 60000 bytes are sent, so this body is still arriving and holds its share.
        ASSERT_TRUE(post(first, 60000, 50000));
        ASSERT_TRUE(Admissions.WaitForCount(admitted + 1));
        OnCore([] {});
        {
            TTestClient second(Port);
            // 60001 more would make 120002, over 100000, so this post is refused with 503 and
            // closed.
            ASSERT_TRUE(post(second, 60000, 60000));
            const auto res = second.Read();
            ASSERT_TRUE(res);
            EXPECT_EQ(res->Status, 503);
            EXPECT_TRUE(second.ClosedByPeer());
        }
        {
            TTestClient never(Port); // could not fit even alone
            // 100000 + 1 exceeds the bound even for an empty budget, so it is refused with nothing
            // sent.
            ASSERT_TRUE(post(never, 100000, 0));
            const auto res = never.Read();
            ASSERT_TRUE(res);
            EXPECT_EQ(res->Status, 503);
        }
        TTestClient small(Port);
        // 29 + 1 = 30 bytes on top of 60001 stays well within 100000.
        ASSERT_TRUE(post(small, 29, 29));
        auto res = small.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Body, "got 29");
        // A finished body gives its share back, and so does one that ends early.
        ASSERT_TRUE(first.Send(std::string(10000, 'b')));
        // Completing the first body returns its 60001 bytes.
        res = first.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Body, "got 60000");
        {
            TTestClient broken(Port);
            // This client announces 90000 and sends one byte. The count of five covers the first,
            // second, never, small and broken posts, so refused posts were admitted before the
            // budget turned them away.
            ASSERT_TRUE(post(broken, 90000, 1));
            ASSERT_TRUE(Admissions.WaitForCount(admitted + 5));
            OnCore([] {});
        }
        // 90001 fits only once the broken body's share is back, which waits on the server noticing
        // the close. The loop tries again up to 100 times, 20 ms apart.
        for (int attempt = 0; attempt < 100; ++attempt) {
            TTestClient again(Port);
            ASSERT_TRUE(post(again, 90000, 90000));
            res = again.Read();
            ASSERT_TRUE(res);
            if (res->Status == 200) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the broken one is still closing
        }
        EXPECT_EQ(res->Body, "got 90000");
    }
}

TEST_F(HttpPostTest, HeaderAndBodyEachHaveOneDeadline)
{
    // Each deadline counts from the start of its phase. A byte every 100 ms would never trip a
    // per-read idle limit, but the whole header or body takes well over one second.
    Server->Settings.HeaderTimeSec = 1;
    Server->Settings.BodyTimeSec = 1;
    StartServer();
    // A header trickled in a byte at a time outlives its deadline.
    {
        TTestClient client(Port);
        const std::string header = GetRequest("/a.txt", "X-Slow: " + std::string(20, 's') + "\r\n");
        bool cut = false;
        for (std::size_t i = 0; i < header.size() && !cut; ++i) {
            // Once the server has cut the connection a send fails, and the loop stops sending.
            cut = !client.Send(header.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(client.Read());
    }
    // So does a body sent slowly in pieces.
    {
        TTestClient client(Port);
        ASSERT_TRUE(client.Send(PostHeader("/accept/slow", 30)));
        // Thirty bytes at 100 ms each take about three seconds, past the one-second body deadline.
        for (int i = 0; i < 30; ++i) {
            if (!client.Send("b")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(client.Read());
    }
    // A body cut off by its deadline is never routed.
    EXPECT_EQ(Posted.Count(), 0u);
}

TEST_F(HttpPostTest, OnePeerHoldsAtMostItsShareOfConnections)
{
    // All test clients share one address, so three connections use up the peer's whole share.
    Server->Settings.MaxClientsPerPeer = 3;
    StartServer();
    std::vector<std::unique_ptr<TTestClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<TTestClient>(Port));
        // A request is begun but never finished, so each connection stays open and keeps its
        // place.
        ASSERT_TRUE(held.back()->Send("G")); // a request begun, never finished
    }
    // The test waits up to about 500 ms until the server counts all three, so the fourth
    // connection is surely over the limit.
    for (int i = 0; i < 50 && Server->ClientCount() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        TTestClient extra(Port);
        EXPECT_TRUE(extra.ClosedByPeer());
    }
    // Dropping one connection frees a place. The fetch is retried until the server has seen that
    // close.
    held.pop_back();
    std::optional<TResponse> res;
    for (int attempt = 0; attempt < 100 && !res; ++attempt) {
        res = Fetch("/a.txt");
        if (!res) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Body, "a");
}

} // namespace
