// The listener's GET, HEAD and other-method behaviour, its lifecycle and
// its limits, spoken to over loopback.
#include "NetTestSupport.h"
#include "net/DocFiles.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <fstream>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Fixture subclass that only gives these tests their suite name. It adds no members of its own to
// TServerFixture.
class HttpServerTest : public TServerFixture {};

// Each file's body holds its own name, a NUL and a 0xff byte. A matching body therefore shows the
// right file went out byte for byte: it was not cut at the NUL and not transcoded.
TEST_F(HttpServerTest, SendsFilesWithTheContentTypeOfTheirExtension)
{
    // One expected mapping: the path as requested under the document folder, and the exact
    // Content-Type the answer must carry.
    struct TCase {
        const char* File;
        const char* Type;
    };
    // Upper- and mixed-case extensions ("b.HTML", "f.JPEG", "r.Pdf") expect the same type as lower
    // case. Only the last extension counts: "w.htm.bak" falls to application/octet-stream and
    // "v.js.map" gets the map's type. "distant.css" expects no charset, unlike
    // "dist/theme/index.css", so a name that merely starts with "dist" does not get one.
    const TCase cases[] = {
        {"a.htm", "text/html"},
        {"b.HTML", "text/html"},
        {"c.gif", "image/gif"},
        {"d.bmp", "image/bmp"},
        {"e.jpg", "image/jpeg"},
        {"f.JPEG", "image/jpeg"},
        {"g.tif", "image/tiff"},
        {"h.tiff", "image/tiff"},
        {"i.txt", "text/plain"},
        {"j.css", "text/css"},
        {"k.wav", "audio/x-wav"},
        {"l.ico", "image/x-icon"},
        {"m.wml", "text/vnd.wap.wml"},
        {"n.wbmp", "image/vnd.wap.wbmp"},
        {"o.wmlc", "application/vnd.wap.wmlc"},
        {"p.wmlscript", "text/vnd.wap.wmlscript"},
        {"q.wmlscriptc", "application/vnd.wap.wmlscriptc"},
        {"r.Pdf", "application/pdf"},
        {"s.png", "image/png"},
        {"t.xml", "application/xml"},
        {"u.xhtml", "application/xhtml+xml"},
        {"dist/vue.js", "text/javascript"},
        // Our own runtime's text says its charset; whose other files are we cannot know.
        {"dist/theme/index.css", "text/css; charset=utf-8"},
        {"dist/runtime.html", "text/html; charset=utf-8"},
        {"dist/NOTICE.txt", "text/plain; charset=utf-8"},
        {"distant.css", "text/css"},
        {"x.mjs", "text/javascript"},
        {"v.json", "application/json"},
        {"v.js.map", "application/json"},
        {"y.svg", "image/svg+xml"},
        {"z.woff2", "font/woff2"},
        {"z.wasm", "application/wasm"},
        {"z.csv", "text/csv"},
        {"noextension", "application/octet-stream"},
        {"w.htm.bak", "application/octet-stream"},
        {"sp%20ace.txt", "text/plain"}, // requested encoded, stored with a blank
    };
    // The stored name has "%20" turned into a blank, because the request sends it encoded and the
    // file must be found under its decoded name.
    for (const auto& c : cases) {
        std::string name = c.File;
        if (auto pos = name.find("%20"); pos != std::string::npos)
            name.replace(pos, 3, " ");
        WriteFile(name, std::string("content of ") + name + std::string(1, '\0') + "\xff");
    }
    // Every case goes over this one connection, so each answer must be framed exactly for the next
    // one to be read.
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Connected());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        // The same decoding as above gives the name that appears in the expected body.
        std::string name = c.File;
        if (auto pos = name.find("%20"); pos != std::string::npos)
            name.replace(pos, 3, " ");
        // The target is sent as it stands in the table, so "sp%20ace.txt" travels percent-encoded.
        ASSERT_TRUE(client.Send(GetRequest(std::string("/") + c.File)));
        auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, 200);
        EXPECT_EQ(res->Header("Content-Type"), c.Type);
        EXPECT_EQ(res->Body, std::string("content of ") + name + std::string(1, '\0') + "\xff");
        // Content-Length must equal the bytes received, the NUL and the 0xff byte included.
        EXPECT_EQ(res->Header("Content-Length"), std::to_string(res->Body.size()));
        // Every file answer keeps the connection, or the later cases of the loop could not be sent
        // on it.
        EXPECT_TRUE(res->KeepAlive);
        // No Server field is expected; Header gives an empty string for a field that is absent, as
        // the Allow check further down also relies on.
        EXPECT_EQ(res->Header("Server"), "");
    }
}

// A folder target gets the folder's index.htm, with or without a trailing slash and whatever the
// query. A folder with no index gets 404, not a listing.
TEST_F(HttpServerTest, FolderGetsItsDefaultDocumentAndNeverAListing)
{
    WriteFile("index.htm", "root index");
    WriteFile("sub/index.htm", "sub index");
    WriteFile("bare/other.htm", "not a default doc");
    StartServer();
    struct TCase {
        const char* Target;
        int Status;
        const char* Body;
    };
    // A null Body marks the 404 cases. For those, only the absence of "other.htm" in the page is
    // checked, which shows the folder's content was not listed.
    const TCase cases[] = {
        {"/", 200, "root index"},
        {"/sub/", 200, "sub index"},
        {"/sub", 200, "sub index"},
        {"/sub/?x=1", 200, "sub index"},
        {"/bare/", 404, nullptr},
        {"/bare", 404, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        auto res = Fetch(c.Target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, c.Status);
        if (c.Body)
            EXPECT_EQ(res->Body, c.Body);
        else
            EXPECT_EQ(res->Body.find("other.htm"), std::string::npos);
    }
}

// The handler only records the flag it is given and leaves it at hgSendDoc. The listener then
// finds no file and answers with its own 404 page.
TEST_F(HttpServerTest, MissingFileIsAnswered404AfterTheHandlerSawHgSendDoc)
{
    TRecorder<THttpGetFlag> flags;
    Server->OnGetDocument = [&](THttpConnection&, THttpGetFlag& flag) { flags.Add(flag); };
    StartServer();
    auto res = Fetch("/missing.htm");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Status, 404);
    EXPECT_EQ(res->Header("Content-Type"), "text/html; charset=utf-8"); // the listener's own page
    EXPECT_NE(res->Body.find("404"), std::string::npos);
    // Exactly one call, with the flag still at hgSendDoc: a missing file does not change what the
    // handler is shown.
    EXPECT_EQ(flags.Values(), std::vector<THttpGetFlag>{THttpGetFlag::hgSendDoc});
}

TEST_F(HttpServerTest, HandlerSeesTheRequestOnTheCoreThread)
{
    struct TSeen {
        std::string Method, Path, Params, Version, PeerAddr;
        THttpFields Header;
        std::uint16_t PeerPort = 0;
        std::thread::id Thread;
    };
    TRecorder<TSeen> seen;
    // Every field is copied into the record while the handler runs, so the checks read the values
    // as the handler saw them.
    Server->OnGetDocument = [&](THttpConnection& c, THttpGetFlag&) {
        seen.Add({c.Method, c.Path, c.Params, c.Version, c.PeerAddr(), c.RequestFields, c.PeerPort(),
                  std::this_thread::get_id()});
    };
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Connected());
    // The target mixes percent-escapes in the path with a query that holds a second '?'. One field
    // value is padded with blanks on both sides.
    ASSERT_TRUE(client.Send("GET /%7B%22m%22:1%7D/a%20b?x=1&y=%20?z HTTP/1.1\r\n"
                            "Host: 127.0.0.1\r\nshuntflag: 12\r\nX-Other:  v  \r\n\r\n"));
    ASSERT_TRUE(client.Read());
    auto values = seen.Values();
    ASSERT_EQ(values.size(), 1u);
    const auto& s = values[0];
    EXPECT_EQ(s.Method, "GET");
    // The path is kept percent-encoded as sent, and it ends at the first '?'.
    EXPECT_EQ(s.Path, "/%7B%22m%22:1%7D/a%20b");
    // Params is everything after the first '?', the later '?' and the encoded blank included, and
    // none of it is decoded.
    EXPECT_EQ(s.Params, "x=1&y=%20?z");
    EXPECT_EQ(s.Version, "HTTP/1.1");
    // Fields keep their order and the case of their names, and the value "  v  " arrives trimmed
    // to "v".
    EXPECT_EQ(s.Header, (THttpFields{{"Host", "127.0.0.1"}, {"shuntflag", "12"}, {"X-Other", "v"}}));
    EXPECT_EQ(s.PeerAddr, "127.0.0.1");
    // PeerPort is the client's own local port, so it names the remote end of the connection as the
    // server sees it.
    EXPECT_EQ(s.PeerPort, client.LocalPort());
    // The handler must run on the core thread, not on whichever thread serves the socket.
    EXPECT_EQ(s.Thread, CoreThreadId);
}

TEST_F(HttpServerTest, HandlerAnswersThroughAnswer)
{
    // Answer sets the status, type, body and any extra fields, and it turns the flag to
    // hgWillSendMySelf so the listener sends that answer instead of a file.
    Server->OnGetDocument = [](THttpConnection& c, THttpGetFlag& flag) {
        if (c.Path == "/plain")
            c.Answer(flag, 200, "text/html", "h\xc3\xa9llo");
        else if (c.Path == "/custom")
            c.Answer(flag, 403, "application/json", "{}", {{"X-One", "1"}, {"Cache-Control", "no-cache"}});
        // A flag left at any other value makes the handler throw. The request then fails, and the
        // checks below would not pass.
        if (flag != THttpGetFlag::hgWillSendMySelf)
            throw std::logic_error("Answer left the flag alone");
    };
    // A file whose name matches the answered path shows that the handler's answer takes the place
    // of the file on disk.
    WriteFile("plain", "the file must not be sent");
    StartServer();

    auto plain = Fetch("/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(plain->Header("Content-Type"), "text/html");
    // The body is 6 bytes long because é takes two bytes in UTF-8; Content-Length counts bytes,
    // not characters.
    EXPECT_EQ(plain->Header("Content-Length"), "6");
    EXPECT_EQ(plain->Body, "h\xc3\xa9llo");

    auto custom = Fetch("/custom");
    ASSERT_TRUE(custom);
    // The reason phrase is the standard one for the code; the handler only gave 403.
    EXPECT_EQ(custom->StatusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(custom->Header("Content-Type"), "application/json");
    EXPECT_EQ(custom->Header("X-One"), "1");
    EXPECT_EQ(custom->Header("Cache-Control"), "no-cache");
    EXPECT_EQ(custom->Body, "{}");
}

// What the listener frames is never the core's to say.
TEST(HttpAnswer, StatusOutOfRangeAndFramingFieldsAreRefused)
{
    // Statuses 99 and 1000 bracket the accepted range of 100 to 999. Field names are refused
    // whatever their case ("content-length") for the framing fields and for Content-Type, which
    // Answer takes as a parameter of its own. Names that only contain one of them, such as
    // X-Content-Length, pass.
    const struct {
        unsigned Status;
        THttpFields Fields;
        bool Taken;
    } cases[] = {
        {99, {}, false},
        {100, {}, true},
        {999, {}, true},
        {1000, {}, false},
        {200, {{"content-length", "3"}}, false},
        {200, {{"Transfer-Encoding", "chunked"}}, false},
        {200, {{"Connection", "close"}}, false},
        {200, {{"Content-Type", "text/plain"}}, false},
        {200, {{"X-Content-Length", "3"}, {"Link", "<a>; rel=preload"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Status) + (c.Fields.empty() ? "" : " " + c.Fields[0].Name));
        // A bare connection with no socket or server is enough here, because Answer is checked on
        // its own through the overload without a flag.
        THttpConnection connection;
        if (c.Taken) {
            EXPECT_NO_THROW(connection.Answer(c.Status, "text/plain", "", c.Fields));
            // Accepted fields are stored as given and in the given order.
            EXPECT_EQ(connection.AnswerFields(), c.Fields);
        } else {
            EXPECT_THROW(connection.Answer(c.Status, "text/plain", "", c.Fields), std::invalid_argument);
        }
        // Answered turns true only for an accepted call; a refused call leaves nothing
        // half-answered behind.
        EXPECT_EQ(connection.Answered(), c.Taken);
    }
}

TEST_F(HttpServerTest, FlagLeftByTheHandlerIsSettledByTheListener)
{
    WriteFile("index.htm", "the document");
    struct TCase {
        THttpGetFlag Flag;
        int Status;
    };
    const TCase cases[] = {
        {THttpGetFlag::hgSendDoc, 200},
        {THttpGetFlag::hg404, 404},
        {THttpGetFlag::hg403, 403},
        {THttpGetFlag::hg401, 401},
    };
    // The value is atomic because the handler reads it on the core thread while the test thread
    // sets it.
    std::atomic<THttpGetFlag> next{THttpGetFlag::hgSendDoc};
    Server->OnGetDocument = [&](THttpConnection&, THttpGetFlag& flag) { flag = next.load(); };
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Connected());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        // It is set before each send, so the handler that runs for this request picks up this
        // case's flag.
        next = c.Flag;
        ASSERT_TRUE(client.Send(GetRequest("/index.htm")));
        auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, c.Status);
        // Only hgSendDoc lets the file's body through; the error statuses carry other text.
        EXPECT_EQ(res->Body == "the document", c.Status == 200);
        // Error answers that the handler chose still keep the connection open for the next case.
        EXPECT_TRUE(res->KeepAlive);
    }
}

TEST_F(HttpServerTest, NothingOutsideTheDocumentFolderIsServed)
{
    const std::string secret = "top secret";
    WriteFile("index.htm", "index");
    WriteFile("sub/index.htm", "sub index");
    // The secrets sit in Base, outside DocDir, so any target below that escaped the folder would
    // reach them.
    std::filesystem::create_directories(Base / "outside");
    std::ofstream(Base / "secret.txt") << secret;
    std::ofstream(Base / "outside" / "secret.txt") << secret;
    // One folder link and one file link inside DocDir point out of it. A third link points to a
    // file within the folder and must still be served.
    std::filesystem::create_directory_symlink(Base / "outside", DocDir / "link");
    std::filesystem::create_symlink(Base / "secret.txt", DocDir / "leak.txt");
    std::filesystem::create_symlink(DocDir / "index.htm", DocDir / "inside.htm");

    TRecorder<std::pair<std::string, THttpGetFlag>> flags;
    Server->OnGetDocument = [&](THttpConnection& c, THttpGetFlag& flag) { flags.Add({c.Path, flag}); };
    StartServer();

    // Each target tries to leave the folder or bend the path in a different way: plain or encoded
    // "..", an encoded slash or backslash, an encoded NUL, or a link. Every one must get 403.
    const char* refused[] = {
        "/../secret.txt",
        "/sub/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/sub/%2e%2e/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/sub%2findex.htm", // exists, but the separator is encoded
        "/sub%5cindex.htm",
        "/index.htm%00.txt",
        "/link/secret.txt",
        "/leak.txt",
    };
    for (const char* target : refused) {
        SCOPED_TRACE(target);
        // Both methods are tried, each on a fresh connection.
        for (bool head : {false, true}) {
            TTestClient client(Port);
            ASSERT_TRUE(client.Connected());
            ASSERT_TRUE(client.Send(std::string(head ? "HEAD " : "GET ") + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            // Read(head) tells the client whether the answer belongs to a HEAD, so that it expects
            // no body despite the Content-Length.
            auto res = client.Read(head);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->Status, 403);
            EXPECT_EQ(res->Body.find(secret), std::string::npos);
        }
    }
    // Each GET reached the handler with the verdict already set.
    auto seen = flags.Values();
    // One record per target, because only the GETs reach the handler and the HEADs never do.
    ASSERT_EQ(seen.size(), std::size(refused));
    for (const auto& [path, flag] : seen)
        EXPECT_EQ(flag, THttpGetFlag::hg403) << path;

    // A link that stays inside the folder is followed and served.
    auto inside = Fetch("/inside.htm");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->Status, 200);
    EXPECT_EQ(inside->Body, "index");
}

TEST_F(HttpServerTest, HeadGivesTheHeadersOfTheGetWithoutBodyOrHandler)
{
    // A 5000-byte file makes any body that leaked after the HEAD large enough to spoil the next
    // read.
    WriteFile("page.htm", std::string(5000, 'x'));
    WriteFile("next.txt", "next");
    int handlerCalls = 0;
    Server->OnGetDocument = [&](THttpConnection&, THttpGetFlag&) { ++handlerCalls; };
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Connected());

    ASSERT_TRUE(client.Send("HEAD /page.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    EXPECT_EQ(head->Header("Content-Type"), "text/html");
    // HEAD gives the same Content-Length and Content-Type a GET would.
    EXPECT_EQ(head->Header("Content-Length"), "5000");

    ASSERT_TRUE(client.Send("HEAD /missing.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    auto missing = client.Read(true);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Status, 404);

    // Had a body been sent, it would now be read as the next answer.
    ASSERT_TRUE(client.Send(GetRequest("/next.txt")));
    auto next = client.Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Status, 200);
    EXPECT_EQ(next->Body, "next");
    // The counter is read on the core thread, where the handler runs. Only the GET of next.txt
    // called the handler; neither HEAD did.
    EXPECT_EQ(OnCore([&] { return handlerCalls; }), 1); // only the GET
}

TEST_F(HttpServerTest, OtherMethodsAre405WithAllowAndUnknownOnes501)
{
    std::atomic<int> handlerCalls{0};
    Server->OnGetDocument = [&](THttpConnection&, THttpGetFlag&) { ++handlerCalls; };
    Server->OnPostDocument = [&](THttpConnection&, THttpGetFlag&) { ++handlerCalls; };
    WriteFile("index.htm", "index");
    StartServer();
    // PUT and PATCH carry a body the server does not read, so the connection closes. The body-less
    // known methods keep it. The unknown BREW gets 501 and a close.
    const struct {
        const char* Request;
        const char* StatusLine;
        bool Closed; // a body left unread ends the connection
    } cases[] = {
        {"PUT /index.htm HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 405 Method Not Allowed", true},
        {"PATCH /index.htm HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 405 Method Not Allowed", true},
        {"DELETE /index.htm HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
        {"OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
        {"TRACE /index.htm HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
        {"CONNECT 127.0.0.1:1 HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
        {"BREW /index.htm HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 501 Unimplemented", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request);
        TTestClient client(Port);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(c.Request));
        auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->StatusLine, c.StatusLine);
        // Allow lists GET, HEAD and POST on a 405 only; the 501 carries none.
        EXPECT_EQ(res->Header("Allow"), res->Status == 405 ? "GET, HEAD, POST" : "");
        // Every refusal carries an explaining body.
        EXPECT_FALSE(res->Body.empty());
        EXPECT_EQ(res->KeepAlive, !c.Closed);
        // For a closed connection, no follow-up GET is possible, so the case ends here.
        if (c.Closed) {
            EXPECT_TRUE(client.ClosedByPeer());
            continue;
        }
        // The connection goes on serving.
        ASSERT_TRUE(client.Send(GetRequest("/index.htm")));
        auto next = client.Read();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Body, "index");
    }
    // Four cases keep the connection (DELETE, OPTIONS, TRACE and CONNECT), and each is followed by
    // one GET. The refused methods themselves reach neither handler.
    EXPECT_EQ(handlerCalls, 4); // the GETs after the answers that kept the connection
}

// Waits until the listener has let go of every connection.
bool AllClosed(THttpServer& server)
{
    // Polls up to 500 times at 10 ms, about 5 s in all, then reports the final count.
    for (int i = 0; i < 500 && server.ClientCount() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    return server.ClientCount() == 0;
}

TEST_F(HttpServerTest, RefusedHeaderIsAnsweredLoggedAndClosed)
{
    // Records the status and the measured duration of each answer that the listener logs.
    TRecorder<std::pair<unsigned, std::chrono::steady_clock::duration>> answered;
    Server->OnAnswered = [&](const THttpServer::TAnswered& a) { answered.Add({a.Status, a.Took}); };
    StartServer();
    std::string manyFields;
    // Twenty fields of 60,000 bytes each make about 1.2 MB. Each field is modest, but the header
    // as a whole is over 1 MiB.
    for (int i = 0; i < 20; ++i)
        manyFields += "X-Part-" + std::to_string(i) + ": " + std::string(60000, 'p') + "\r\n";
    // A line without a colon is answered 400. A single name or value of 65,534 bytes is answered
    // 431 even though it is far below the overall bound.
    struct TCase {
        const char* name;
        std::string request;
        int status;
    } const cases[] = {
        {"a line that is no field", "GET /x HTTP/1.1\r\nBad Header Line\r\n\r\n", 400},
        // Too long for one field of the parsed message, far below the header bound.
        {"a value of 65,534 bytes", GetRequest("/x", "X-Big: " + std::string(65534, 'v') + "\r\n"), 431},
        {"a name of 65,534 bytes", GetRequest("/x", std::string(65534, 'n') + ": v\r\n"), 431},
        {"a header over 1 MiB in all", GetRequest("/x", manyFields), 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count before this case is the index of the record this request will add.
        const auto before = answered.Count();
        const auto sent = std::chrono::steady_clock::now();
        {
            // The client lives in an inner scope, so its socket is closed before the log is
            // checked and before AllClosed waits.
            TTestClient client(Port);
            ASSERT_TRUE(client.Send(c.request));
            auto res = client.Read();
            ASSERT_TRUE(res);
            EXPECT_EQ(res->Status, c.status);
            EXPECT_TRUE(client.ClosedByPeer());
        }
        // Measured after the answer was read, the span bounds any time the server could have
        // measured for this request.
        const auto span = std::chrono::steady_clock::now() - sent;
        // The log entry may come after the client has seen the answer, so the test waits for it.
        ASSERT_TRUE(answered.WaitForCount(before + 1));
        const auto [status, took] = answered.Values()[before];
        EXPECT_EQ(status, unsigned(c.status));
        EXPECT_GE(took.count(), 0);
        EXPECT_LE(took, span); // timed from the request, not from some earlier moment
        // Each refused connection must be released before the next case starts.
        EXPECT_TRUE(AllClosed(*Server));
    }
}

// Whatever a step of a connection throws, on the I/O side or in a handler,
// ends that connection only: its socket is freed, the next client is served.
TEST_F(HttpServerTest, AConnectionWhoseStepThrowsIsEndedAndOthersAreServed)
{
    // fine.txt is fetched after every case on a new connection, to show that the server still
    // serves.
    WriteFile("fine.txt", "fine");
    WriteFile("filter.txt", "filtered");
    // exchange(false) makes the factory throw only once, for the first connection after the flag
    // is set, and then behave normally again.
    std::atomic<bool> factoryThrows{false};
    // Each hook throws only for its own path, so every case sets off one failing stage alone.
    Server->ClientClass = [&]() -> std::unique_ptr<THttpConnection> {
        if (factoryThrows.exchange(false))
            throw 7;
        return std::make_unique<THttpConnection>();
    };
    Server->DocumentAlias = [](std::string_view path) -> std::optional<THttpServer::TDocumentAlias> {
        if (path == "/alias")
            throw 7;
        return std::nullopt;
    };
    // DocumentFilter is given the path relative to the folder, without a leading slash, unlike the
    // other hooks here.
    Server->DocumentFilter = [](std::string_view rel) {
        if (rel == "filter.txt")
            throw std::runtime_error("filter");
        return true;
    };
    Server->HeadToCore = [](std::string_view path) {
        if (path == "/head")
            throw 7;
        return false;
    };
    Server->OnGetDocument = [](THttpConnection& c, THttpGetFlag&) {
        if (c.Path == "/get")
            throw 7;
    };
    Server->OnPostDocument = [](THttpConnection& c, THttpGetFlag& flag) {
        if (c.Path == "/post")
            throw 7;
        // Every other POST gets hgAcceptData, so its body is taken and OnPostedData runs; that is
        // where "/posted" throws.
        flag = THttpGetFlag::hgAcceptData;
    };
    Server->OnPostedData = [](THttpConnection& c) {
        if (c.Path == "/posted")
            throw 7;
    };
    // This hook throws only after the answer to "/answered" has been decided.
    Server->OnAnswered = [](const THttpServer::TAnswered& a) {
        if (a.Client.Path == "/answered")
            throw 7;
    };
    StartServer();
    // A two-byte POST body, so the posted-data stage has something to deliver.
    const auto post = [](const char* path) {
        return std::string("POST ") + path + " HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nab";
    };
    struct TCase {
        const char* stage;
        std::string request;
        bool factory = false;
    } const cases[] = {
        {"connection factory", GetRequest("/fine.txt"), true},
        {"document alias", GetRequest("/alias")},
        {"document filter", GetRequest("/filter.txt")},
        {"head filter", "HEAD /head HTTP/1.1\r\nHost: a\r\n\r\n"},
        {"get handler", GetRequest("/get")},
        {"post header handler", post("/post")},
        {"posted data handler", post("/posted")},
        {"answered", GetRequest("/answered")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        factoryThrows = c.factory;
        {
            TTestClient client(Port);
            // The result is not checked, because a factory that throws may end the connection
            // before the request goes out.
            client.Send(c.request); // the connection may be gone before it is sent
            // An answer is optional. When one arrives it must be 500, or 404 where the stage
            // throws only after a missing file was already answered, as for "/answered".
            if (auto res = client.Read(c.request.rfind("HEAD", 0) == 0)) {
                EXPECT_TRUE(res->Status == 500 || res->Status == 404) << res->Status;
            }
        }
        // Whatever stage failed, that connection's socket must be released.
        EXPECT_TRUE(AllClosed(*Server));
        const auto fine = Fetch("/fine.txt");
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->Body, "fine");
    }
}

// However slowly a client takes a large answer, it gets the transfer time
// plus what the least rate allows for the answer's size, and no more.
TEST_F(HttpServerTest, SlowReaderIsCutAtTheAnswersDeadline)
{
    // 32 MiB, far more than the socket buffers hold, so the send has to wait on the reader.
    constexpr std::size_t kSize = 32 << 20;
    WriteFile("big.bin", std::string(kSize, 'b'));
    Server->Settings.KeepAliveTimeXferSec = 2;
    // With 32 MiB at 16 MiB/s, the size allows 2 s; the 2 s transfer time is added to that, so the
    // whole answer is due about 4 s after it starts.
    Server->Settings.MinSendRateBytes = 16 << 20; // due after 2 + 2 s
    StartServer();
    struct TCase {
        const char* name;
        std::chrono::milliseconds pause;
        bool whole;
    } const cases[] = {{"a reader that keeps up", 0ms, true}, {"a reader that trickles", 10ms, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.open(boost::asio::ip::tcp::v4());
        // A small receive buffer keeps the kernel from taking much of the file ahead of the
        // reader.
        socket.set_option(boost::asio::socket_base::receive_buffer_size(64 * 1024));
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), Port});
        // Connection: close makes a reader that keeps up end with EOF instead of an idle
        // connection.
        boost::asio::write(socket, boost::asio::buffer(GetRequest("/big.bin", "Connection: close\r\n")));
        std::size_t received = 0;
        std::array<char, 16384> chunk{};
        boost::system::error_code ec;
        // The loop gives up after 30 s, well past the 4 s deadline, so a server that never cuts
        // still ends the loop.
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < giveUp) {
            received += socket.read_some(boost::asio::buffer(chunk), ec);
            if (ec)
                break;
            // 16 KiB per 10 ms is about 1.6 MB/s. In about 4 s that is roughly 6.5 MB, under the
            // kSize / 2 bound checked below.
            std::this_thread::sleep_for(c.pause);
        }
        ASSERT_TRUE(ec) << "still open after " << received << " bytes";
        if (c.whole) {
            EXPECT_EQ(ec, boost::asio::error::eof);
            // More than kSize, because the status line and header arrive as well.
            EXPECT_GT(received, kSize); // the header and all of the body
        } else {
            EXPECT_LT(received, kSize / 2);
        }
    }
}

TEST_F(HttpServerTest, KeepAliveEndsWithTheHundredthAnswer)
{
    WriteFile("a.txt", "a");
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Connected());
    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(client.Send(GetRequest("/a.txt"))) << i;
        auto res = client.Read();
        ASSERT_TRUE(res) << i;
        ASSERT_EQ(res->Body, "a");
        // Answers 1 to 99 keep the connection; the 100th one announces the close.
        ASSERT_EQ(res->KeepAlive, i < 100) << i;
    }
    EXPECT_TRUE(client.ClosedByPeer());
    // At least 100, since the count includes every request on this connection.
    EXPECT_GE(Server->RequestCount(), 100u);
}

TEST_F(HttpServerTest, ConnectionCloseAndHttp10AreHonoured)
{
    WriteFile("a.txt", "a");
    StartServer();
    const char* requests[] = {
        "GET /a.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
        "GET /a.txt HTTP/1.0\r\n\r\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        TTestClient client(Port);
        ASSERT_TRUE(client.Send(request));
        auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Body, "a");
        // Both an explicit Connection: close and an HTTP/1.0 request without keep-alive get an
        // answer that does not keep alive, followed by a close.
        EXPECT_FALSE(res->KeepAlive);
        EXPECT_TRUE(client.ClosedByPeer());
    }
}

TEST_F(HttpServerTest, IdleConnectionIsClosedButASlowRequestIsNot)
{
    WriteFile("a.txt", "a");
    // One second of idle time allowed before a request begins.
    Server->Settings.KeepAliveTimeSec = 1;
    StartServer();

    TTestClient idle(Port);
    ASSERT_TRUE(idle.Connected());
    // The client sends nothing, so the server closes it after about a second.
    EXPECT_TRUE(idle.ClosedByPeer()); // well within the client's own timeout

    // Once a request has begun, the idle time no longer applies.
    TTestClient slow(Port);
    ASSERT_TRUE(slow.Send("GET /a.txt HTTP/1.1\r\n"));
    // A 1.5 s pause in the middle of the header is longer than the idle time, yet it must not end
    // the connection.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(slow.Send("Host: a\r\n\r\n"));
    auto res = slow.Read();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Body, "a");
}

TEST_F(HttpServerTest, StopThenStartOnAnotherPort)
{
    WriteFile("a.txt", "a");
    StartServer();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Port changes with each StartServer, so the old value is kept for the checks after the
        // stop.
        std::uint16_t oldPort = Port;
        TTestClient kept(oldPort);
        ASSERT_TRUE(kept.Connected());
        ASSERT_TRUE(Fetch("/a.txt"));

        // Stop runs on the core thread, where the server's calls are made.
        OnCore([this] { Server->Stop(); });
        EXPECT_FALSE(Server->Listening());
        // A stopped server reports local port 0, and its old port refuses connections.
        EXPECT_EQ(Server->LocalPort(), 0);
        EXPECT_TRUE(ConnectionRefused(oldPort));
        // A connection made before the stop is still served.
        ASSERT_TRUE(kept.Send(GetRequest("/a.txt")));
        auto res = kept.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Body, "a");

        // The same object starts again and serves on its new port.
        StartServer();
        auto fresh = Fetch("/a.txt");
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->Body, "a");
    }
}

TEST_F(HttpServerTest, StartFailsWhenItCannotListen)
{
    boost::asio::io_context io;
    // An acceptor bound to an ephemeral port keeps that port taken for the first case.
    boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t takenPort = taken.local_endpoint().port();
    // The port is a number by its type; a text out of range is refused by
    // whoever reads it (the start-up tests hold that).
    struct TCase {
        std::uint16_t Port;
        std::string Addr;
    };
    // A port in use, an address that does not parse, an empty address, and an address with a port
    // attached. Each must make Start return -1, leave the server not listening, and set an error
    // text.
    const TCase cases[] = {
        {takenPort, "127.0.0.1"},
        {0, "not an address"},
        {0, ""},
        {0, "127.0.0.1:80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Port) + " " + c.Addr);
        Server->Settings.Port = c.Port;
        Server->Settings.Addr = c.Addr;
        EXPECT_EQ(OnCore([this] { return Server->Start(); }), -1);
        EXPECT_FALSE(Server->Listening());
        EXPECT_FALSE(Server->LastError().empty());
    }
    // The same object starts fine once the settings allow it.
    Server->Settings.Port = 0;
    Server->Settings.Addr = "127.0.0.1";
    StartServer();
    EXPECT_TRUE(Server->Listening());
    // A start it cannot make leaves it not listening, as a stop would.
    Server->Settings.Addr = "not an address";
    EXPECT_EQ(OnCore([this] { return Server->Start(); }), -1);
    EXPECT_FALSE(Server->Listening());
}

TEST_F(HttpServerTest, ThrowingHandlerGets500AndOthersAreStillServed)
{
    WriteFile("fine.txt", "fine");
    Server->OnGetDocument = [](THttpConnection& c, THttpGetFlag&) {
        if (c.Path == "/boom")
            throw std::runtime_error("handler failure");
        if (c.Path == "/boom-int")
            throw 7;
    };
    StartServer();
    for (const char* target : {"/boom", "/boom-int"}) {
        SCOPED_TRACE(target);
        TTestClient client(Port);
        ASSERT_TRUE(client.Send(GetRequest(target)));
        auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, 500);
        // A handler that throws, whether a standard exception or an int, gets 500, and the
        // connection is closed.
        EXPECT_TRUE(client.ClosedByPeer());
    }
    auto fine = Fetch("/fine.txt");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->Body, "fine");
}

TEST_F(HttpServerTest, LargeFileIsStreamedWhole)
{
    // 8 MiB plus 123 bytes, so the size is not a whole number of power-of-two buffers.
    std::string big(8 * 1024 * 1024 + 123, '\0');
    // A varying letter pattern, so a chunk sent twice, lost or out of place breaks the comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + (i * 7919) % 26);
    WriteFile("big.bin", big);
    StartServer();
    auto res = Fetch("/big.bin");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Header("Content-Length"), std::to_string(big.size()));
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing 8 MiB of text.
    EXPECT_TRUE(res->Body == big);
}

} // namespace

TEST_F(HttpServerTest, RepeatVisitOfAnUnchangedFileCostsNoBytes)
{
    WriteFile("dist/vue.js", std::string(3000, 'v'));
    // An empty handler leaves the flag alone, so the file is sent as usual.
    Server->OnGetDocument = [](THttpConnection&, THttpGetFlag&) {};
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Send(GetRequest("/dist/vue.js")));
    const auto first = client.Read();
    ASSERT_TRUE(first);
    const std::string etag = first->Header("ETag"), modified = first->Header("Last-Modified");
    ASSERT_FALSE(etag.empty());
    // Last-Modified must be a date that ParseHttpDate accepts.
    ASSERT_EQ(ParseHttpDate(modified).has_value(), true) << modified;

    // The cases are: the same tag; the tag in its weak form inside a list; another tag; the same
    // date; an old date; a date that does not parse; and a wrong tag with a matching date, where
    // If-None-Match decides.
    struct Case {
        std::string headers;
        int status;
    } cases[] = {
        {"If-None-Match: " + etag + "\r\n", 304},
        {"If-None-Match: \"other\", W/" + etag + "\r\n", 304},
        {"If-None-Match: \"other\"\r\n", 200},
        {"If-Modified-Since: " + modified + "\r\n", 304},
        {"If-Modified-Since: Thu, 01 Jan 1970 00:00:01 GMT\r\n", 200},
        {"If-Modified-Since: yesterday\r\n", 200},
        {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", 200},  // the tag decides
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(client.Send(GetRequest("/dist/vue.js", c.headers))) << c.headers;
        const auto response = client.Read();
        ASSERT_TRUE(response) << c.headers;
        EXPECT_EQ(response->Status, c.status) << c.headers;
        // A 304 carries no body; every other answer carries all 3000 bytes.
        EXPECT_EQ(response->Body.size(), c.status == 304 ? 0u : 3000u) << c.headers;
        // Every answer, the 304s included, repeats the same tag.
        EXPECT_EQ(response->Header("ETag"), etag);
    }
    // A changed file has a new tag.
    WriteFile("dist/vue.js", std::string(3001, 'v'));
    ASSERT_TRUE(client.Send(GetRequest("/dist/vue.js", "If-None-Match: " + etag + "\r\n")));
    EXPECT_EQ(client.Read()->Status, 200);
}

TEST(HttpDate, RoundTripAndRefusals)
{
    // HttpDate writes seconds since the epoch in the fixed GMT form, and ParseHttpDate turns that
    // text back into the same number.
    EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<std::time_t>(784111777));
    // Refused: an empty text, a date without "GMT", an unknown month, and the dashed form with a
    // full weekday name.
    for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT"})
        EXPECT_FALSE(ParseHttpDate(bad).has_value()) << bad;
}
