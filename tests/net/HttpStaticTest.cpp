// Static files as the listener sends them: compressed copies beside a file,
// large files, and how requests reach the core thread.
#include "NetTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Fixture adding a script with br and gzip copies beside it, and a helper that backdates a file.
class HttpStaticTest : public TServerFixture {
protected:
    // app.js with a br and a gz copy whose bytes tell them apart; the
    // listener never looks inside a copy.
    void WriteScriptWithCopies()
    {
        WriteFile("dist/app.js", Plain);
        WriteFile("dist/app.js.br", Br);
        WriteFile("dist/app.js.gz", Gz);
    }
    // Moves a file's modification time back by the given span, relative to its current one, so
    // that a copy can be made older than its plain file.
    void Age(const fs::path& rel, std::chrono::seconds by)
    {
        const auto file = DocDir / rel;
        fs::last_write_time(file, fs::last_write_time(file) - by);
    }

    // Plain ends in "plain end", so a suffix range can be checked against the last 9 bytes of its
    // 20,009.
    const std::string Plain = std::string(20000, 'p') + "plain end";
    const std::string Br = "br copy";
    const std::string Gz = std::string(30000, 'g') + "gz copy"; // larger than one write buffer
};

TEST_F(HttpStaticTest, CompressedCopyGoesToClientsThatAcceptItsCoding)
{
    WriteScriptWithCopies();
    StartServer();
    struct TCase {
        const char* AcceptEncoding; // nullptr: no such line
        const char* Coding;         // "" for the plain file
    };
    // No header or identity gives the plain file. br wins when listed together with gzip, even in
    // last place, and q=0 rules it out. identity;q=0 still gives plain, and an unknown coding such
    // as zstd does too.
    const TCase cases[] = {
        {nullptr, ""},
        {"gzip, deflate, br", "br"},
        {"gzip", "gzip"},
        {"br;q=0, gzip", "gzip"},
        {"identity", ""},
        {"identity;q=0", ""},
        {"zstd", ""},
    };
    std::set<std::string> tags;
    TTestClient client(Port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AcceptEncoding ? c.AcceptEncoding : "(none)");
        const std::string extra = c.AcceptEncoding ? std::string("Accept-Encoding: ") + c.AcceptEncoding + "\r\n" : "";
        ASSERT_TRUE(client.Send(GetRequest("/dist/app.js", extra)));
        const auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, 200);
        const std::string coding = c.Coding;
        // The expected body follows from the coding the answer should carry.
        const std::string& body = coding == "br" ? Br : coding == "gzip" ? Gz : Plain;
        EXPECT_EQ(res->Header("Content-Encoding"), coding);
        EXPECT_EQ(res->Body, body);
        EXPECT_EQ(res->Header("Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(res->Header("Content-Type"), "text/javascript");
        // Vary is expected on every answer, plain ones included, while usable copies exist.
        EXPECT_EQ(res->Header("Vary"), "Accept-Encoding");
        ASSERT_FALSE(res->Header("ETag").empty());
        // Each tag is recorded with its coding; repeats of the same coding and tag fold into one
        // entry.
        tags.insert(coding + "=" + res->Header("ETag"));
        EXPECT_TRUE(res->KeepAlive);
    }
    // One tag per representation, none shared between two of them.
    std::set<std::string> values;
    for (const auto& t : tags) values.insert(t.substr(t.find('=') + 1));
    // Three pairs, for plain, br and gzip, with three different tags.
    EXPECT_EQ(tags.size(), 3u);
    EXPECT_EQ(values.size(), 3u);
}

TEST_F(HttpStaticTest, RevalidationMatchesOnlyTheRepresentationItNames)
{
    WriteScriptWithCopies();
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Send(GetRequest("/dist/app.js", "Accept-Encoding: br\r\n")));
    const auto first = client.Read();
    ASSERT_TRUE(first);
    const std::string tag = first->Header("ETag");

    // The same coding and its own tag give a 304 that still carries Vary and the tag.
    ASSERT_TRUE(client.Send(GetRequest("/dist/app.js", "Accept-Encoding: br\r\nIf-None-Match: " + tag + "\r\n")));
    const auto same = client.Read();
    ASSERT_TRUE(same);
    EXPECT_EQ(same->Status, 304);
    EXPECT_EQ(same->Body, "");
    EXPECT_EQ(same->Header("Vary"), "Accept-Encoding");
    EXPECT_EQ(same->Header("ETag"), tag);

    // The br tag does not stand for the plain file.
    ASSERT_TRUE(client.Send(GetRequest("/dist/app.js", "If-None-Match: " + tag + "\r\n")));
    // Without Accept-Encoding the plain file is chosen, and the br tag does not match it, so the
    // whole file comes back.
    const auto plain = client.Read();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Status, 200);
    EXPECT_EQ(plain->Body, Plain);
}

TEST_F(HttpStaticTest, StaleCopyIsNeverSent)
{
    WriteScriptWithCopies();
    // A backdated br copy is older than app.js, so gzip is chosen even though br is accepted.
    Age("dist/app.js.br", 60s); // the file was rebuilt after its br copy
    StartServer();
    auto res = Fetch("/dist/app.js", "Accept-Encoding: br, gzip\r\n");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Header("Content-Encoding"), "gzip");
    EXPECT_EQ(res->Body, Gz);

    // With both copies stale, the plain file is sent.
    Age("dist/app.js.gz", 60s);
    res = Fetch("/dist/app.js", "Accept-Encoding: br, gzip\r\n");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Header("Content-Encoding"), "");
    EXPECT_EQ(res->Body, Plain);
    EXPECT_EQ(res->Header("Vary"), ""); // no usable copy: nothing varies
}

TEST_F(HttpStaticTest, RangeIsOneRangeOfThePlainFile)
{
    WriteScriptWithCopies();
    WriteFile("small.txt", "0123456789");
    StartServer();
    // The plain file's size, which follows the slash in every Content-Range.
    const std::string size = std::to_string(Plain.size());
    TTestClient probe(Port);
    ASSERT_TRUE(probe.Send(GetRequest("/dist/app.js")));
    const auto first = probe.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Header("Accept-Ranges"), "bytes");
    const std::string etag = first->Header("ETag"), modified = first->Header("Last-Modified");

    // Ranges 0-0, then i*3 to i*3+5 (3-8, 6-11 and so on), which overlap and number a thousand. A
    // Range like that is expected to be ignored, and the whole file sent.
    std::string thousand = "Range: bytes=0-0";
    for (int i = 1; i < 1000; ++i)
        thousand += "," + std::to_string(i * 3) + "-" + std::to_string(i * 3 + 5);
    thousand += "\r\n";
    const struct {
        const char* What;
        std::string Request;
        int Status;
        std::string ContentRange;
        std::string Body; // of a GET
    } cases[] = {
        {"first bytes, though copies are accepted", GetRequest("/dist/app.js", "Accept-Encoding: br, gzip\r\nRange: bytes=0-99\r\n"),
         206, "bytes 0-99/" + size, Plain.substr(0, 100)},
        {"the end of a file sent from its descriptor", GetRequest("/dist/app.js", "Range: bytes=-9\r\n"),
         206, "bytes " + std::to_string(Plain.size() - 9) + "-" + std::to_string(Plain.size() - 1) + "/" + size,
         "plain end"},
        {"the middle of a file kept in memory", GetRequest("/small.txt", "Range: bytes=3-5\r\n"), 206, "bytes 3-5/10", "345"},
        {"past the end", GetRequest("/dist/app.js", "Range: bytes=" + size + "-\r\n"), 416, "bytes */" + size, ""},
        {"a thousand ranges get the whole file", GetRequest("/small.txt", thousand), 200, "", "0123456789"},
        {"overlapping ranges get the whole file", GetRequest("/small.txt", "Range: bytes=0-5,2-8\r\n"), 200, "", "0123456789"},
        {"If-Range with the tag", GetRequest("/dist/app.js", "Range: bytes=0-1\r\nIf-Range: " + etag + "\r\n"),
         206, "bytes 0-1/" + size, "pp"},
        {"If-Range with the date", GetRequest("/dist/app.js", "Range: bytes=0-1\r\nIf-Range: " + modified + "\r\n"),
         206, "bytes 0-1/" + size, "pp"},
        {"If-Range of another version", GetRequest("/dist/app.js", "Range: bytes=0-1\r\nIf-Range: \"old\"\r\n"),
         200, "", Plain},
        {"a copy still good wins over the range", GetRequest("/dist/app.js", "Range: bytes=0-1\r\nIf-None-Match: " + etag + "\r\n"),
         304, "", ""},
    };
    // One connection: each answer must be framed right for the next to be read.
    TTestClient client(Port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(client.Send(c.Request));
        const auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, c.Status);
        EXPECT_EQ(res->Header("Content-Range"), c.ContentRange);
        // No answer here carries a coding, since none of these requests asks for a copy except
        // through a range.
        EXPECT_EQ(res->Header("Content-Encoding"), "");
        // A 416 body is not checked.
        if (c.Status != 416) {
            EXPECT_EQ(res->Body, c.Body);
        }
        EXPECT_TRUE(res->KeepAlive);
    }
    // HEAD describes the whole file whatever the range.
    ASSERT_TRUE(client.Send("HEAD /dist/app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-9\r\n\r\n"));
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    // HEAD ignores the range and gives the whole file's length, with no Content-Range.
    EXPECT_EQ(head->Header("Content-Length"), size);
    EXPECT_EQ(head->Header("Content-Range"), "");
}

TEST_F(HttpStaticTest, CopyThatCannotBeReadFallsBack)
{
    WriteFile("a.css", "a plain");
    // The br "copy" is a folder and the gz "copy" is a link to a file that does not exist, so
    // neither can be read.
    fs::create_directories(DocDir / "a.css.br"); // not a file
    fs::create_symlink(DocDir / "gone.gz", DocDir / "a.css.gz");
    WriteFile("b.css", "b plain");
    fs::create_directories(DocDir / "b.css.br");
    // b.css has an unreadable br copy but a real gz copy, so gzip is chosen.
    WriteFile("b.css.gz", "b gz");
    // A copy that is a link is never followed: the lookup vetted only the
    // plain file's path.
    WriteFile("c.css", "c plain");
    std::ofstream(Base / "outside.gz") << "outside";
    // A gz copy that links outside the folder would read fine, yet it must not be sent.
    fs::create_symlink(Base / "outside.gz", DocDir / "c.css.gz");
    StartServer();
    struct TCase {
        const char* Path;
        const char* Coding;
        const char* Body;
    };
    const TCase cases[] = {
        {"/a.css", "", "a plain"},
        {"/b.css", "gzip", "b gz"},
        {"/c.css", "", "c plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const auto res = Fetch(c.Path, "Accept-Encoding: br, gzip\r\n");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, 200);
        EXPECT_EQ(res->Header("Content-Encoding"), c.Coding);
        EXPECT_EQ(res->Body, c.Body);
        EXPECT_EQ(res->Header("Content-Type"), "text/css");
    }
}

TEST_F(HttpStaticTest, HeadOfACompressedResourceDescribesTheCopy)
{
    WriteScriptWithCopies();
    WriteFile("next.txt", "next");
    StartServer();
    TTestClient client(Port);
    ASSERT_TRUE(client.Send("HEAD /dist/app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n\r\n"));
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 200);
    EXPECT_EQ(head->Header("Content-Encoding"), "gzip");
    // Content-Length is the gzip copy's size, not the plain file's.
    EXPECT_EQ(head->Header("Content-Length"), std::to_string(Gz.size()));
    EXPECT_EQ(head->Header("Vary"), "Accept-Encoding");
    // No body went out: the next answer is read cleanly.
    ASSERT_TRUE(client.Send(GetRequest("/next.txt")));
    const auto next = client.Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Body, "next");
}

TEST_F(HttpStaticTest, LargeFilesGoOutWholeToASlowReaderAndTheConnectionGoesOn)
{
    // Larger than what the socket buffers hold, so that the send has to wait.
    std::string big(6 * 1024 * 1024 + 7, '\0');
    // A multiply-add step kept in 32 bits fills the file. The top byte of each state is taken, so
    // the bytes vary over the whole range.
    std::uint32_t state = 12345;
    for (char& c : big) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    WriteFile("big.bin", big);
    // The gz copy is just a distinct body, since the listener never looks inside a copy.
    WriteFile("big.bin.gz", big.substr(0, 3 * 1024 * 1024 + 3));
    WriteFile("small.txt", "small");
    StartServer();
    TTestClient client(Port);
    struct TCase {
        const char* Target;
        const char* Extra;
        std::string Body;
    };
    const TCase cases[] = {
        {"/big.bin", "", big},
        {"/big.bin", "Accept-Encoding: gzip\r\n", big.substr(0, 3 * 1024 * 1024 + 3)},
        {"/small.txt", "", "small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Target) + " " + c.Extra);
        ASSERT_TRUE(client.Send(GetRequest(c.Target, c.Extra)));
        // Reading only after a pause lets the server's send back up against full buffers.
        std::this_thread::sleep_for(300ms); // the reader lags behind
        const auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Header("Content-Length"), std::to_string(c.Body.size()));
        // Comparing hashes gives a short failure message; the full comparison follows.
        EXPECT_EQ(std::hash<std::string>{}(res->Body), std::hash<std::string>{}(c.Body));
        EXPECT_TRUE(res->Body == c.Body);
    }
}

// The listener keeps files open between requests; whatever changes on disk
// is seen by the very next request, on the same connection.
TEST_F(HttpStaticTest, TheNextRequestSeesWhatChangedOnDisk)
{
    WriteFile("a.css", "first");
    StartServer();
    // Writes a new file and renames it over the path, so the path names a different file while the
    // old one could still be held open.
    const auto replace = [this](const std::string& rel, const std::string& content) {
        WriteFile(rel + ".new", content);
        fs::rename(DocDir / (rel + ".new"), DocDir / rel);
    };
    struct TStep {
        const char* What;
        std::function<void()> Change;
        int Status;
        const char* Coding;
        const char* Body;
    };
    // The steps run in order, and each one changes the state the previous step left. When a.css is
    // rewritten before its copy, the copy is newer and is used. Once the copy is backdated and
    // a.css is rewritten, the copy is stale and the plain file goes out.
    const TStep steps[] = {
        {"as written", [] {}, 200, "", "first"},
        {"rewritten in place, longer", [&] { WriteFile("a.css", "second, longer"); }, 200, "", "second, longer"},
        {"replaced by another file, shorter", [&] { replace("a.css", "third"); }, 200, "", "third"},
        {"rewritten with a copy beside it", [&] { WriteFile("a.css", "third!"); WriteFile("a.css.gz", "gz copy"); },
         200, "gzip", "gz copy"},
        {"the copy is replaced", [&] { replace("a.css.gz", "new gz copy"); }, 200, "gzip", "new gz copy"},
        {"the file changes after its copy", [&] { Age("a.css.gz", 60s); WriteFile("a.css", "fourth"); }, 200, "",
         "fourth"},
        {"removed", [&] { fs::remove(DocDir / "a.css"); }, 404, "", nullptr},
        {"back", [&] { WriteFile("a.css", "fifth"); }, 200, "", "fifth"},
        {"a link put in its place leads to another file", [&] {
             WriteFile("b.css", "linked");
             fs::remove(DocDir / "a.css");
             // The relative target "b.css" is resolved beside the link, inside DocDir.
             fs::create_symlink("b.css", DocDir / "a.css");
         }, 200, "", "linked"},
    };
    TTestClient client(Port);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.What);
        step.Change();
        ASSERT_TRUE(client.Send(GetRequest("/a.css", "Accept-Encoding: gzip\r\n")));
        const auto res = client.Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, step.Status);
        // A 404 body is not checked.
        if (!step.Body)
            continue;
        EXPECT_EQ(res->Header("Content-Encoding"), step.Coding);
        EXPECT_EQ(res->Body, step.Body);
        // Content-Length counts the bytes of the expected body.
        EXPECT_EQ(res->Header("Content-Length"), std::to_string(std::string_view(step.Body).size()));
    }
}

// A file replaced while a slow reader still takes it: that reader gets the
// file it was promised, whole, and the next request the new one.
TEST_F(HttpStaticTest, FileReplacedDuringASendGoesOutWholeBothTimes)
{
    const std::string before(6 * 1024 * 1024 + 7, 'o'); // more than the socket buffers hold
    const std::string after(2 * 1024 * 1024 + 3, 'n');
    WriteFile("big.bin", before);
    StartServer();
    TTestClient slow(Port);
    ASSERT_TRUE(slow.Send(GetRequest("/big.bin")));
    // The pause leaves the server in the middle of sending the old file when the path is replaced.
    std::this_thread::sleep_for(300ms); // the send waits for the reader
    WriteFile("big.bin.new", after);
    fs::rename(DocDir / "big.bin.new", DocDir / "big.bin");

    // A fresh fetch on another connection already gets the new file.
    const auto fresh = Fetch("/big.bin");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Header("Content-Length"), std::to_string(after.size()));
    EXPECT_TRUE(fresh->Body == after);
    // The slow reader still gets the old file, whole and with the length it was promised.
    const auto old = slow.Read();
    ASSERT_TRUE(old);
    EXPECT_EQ(old->Header("Content-Length"), std::to_string(before.size()));
    EXPECT_TRUE(old->Body == before);
}

// A file the core would leave to the listener goes out without reaching
// the core, and a path that names no file is not looked up at all.
TEST_F(HttpStaticTest, WhatTheCoreWouldLeaveToTheListenerNeverReachesIt)
{
    WriteFile("a.txt", "a");
    WriteFile("page.txt", "page");
    WriteFile("{x}", "a file named like a message");
    // Every path but "/page.txt" may be served without the core.
    Server->FileWithoutCore = [](std::string_view path) { return path != "/page.txt"; };
    // HeadToCore is true for every path, yet HEAD /a.txt does not reach the core, so
    // FileWithoutCore takes precedence.
    Server->HeadToCore = [](std::string_view) { return true; };
    // Paths that start with "/{" are not looked up. "{x}", though it exists on disk, is therefore
    // answered 404 with the NotFound verdict.
    Server->NamesNoFile = [](std::string_view path) { return path.starts_with("/{"); };
    struct TSeen {
        std::string Path;
        THttpGetFlag Flag;
        TDocVerdict Verdict;
    };
    TRecorder<TSeen> seen;
    // Records the path, the flag and the document verdict as the core sees them.
    Server->OnGetDocument = [&](THttpConnection& c, THttpGetFlag& flags) {
        seen.Add({c.Path, flags, c.Document().Verdict});
    };
    StartServer();
    struct TCase {
        const char* Method;
        const char* Target;
        int Status;
        bool ReachesCore;
        THttpGetFlag Flag;   // as the core saw it
        TDocVerdict Verdict; // as the core saw it
    };
    // "/{x}/../a.txt" gets 403 and the Forbidden verdict: a ".." is refused before NamesNoFile can
    // turn the path into a 404.
    const TCase cases[] = {
        {"GET", "/a.txt", 200, false, {}, {}},
        {"HEAD", "/a.txt", 200, false, {}, {}},
        {"GET", "/page.txt", 200, true, THttpGetFlag::hgSendDoc, TDocVerdict::Found},
        {"GET", "/missing.txt", 404, true, THttpGetFlag::hgSendDoc, TDocVerdict::NotFound},
        {"GET", "/{x}", 404, true, THttpGetFlag::hgSendDoc, TDocVerdict::NotFound},
        {"GET", "/{x}/../a.txt", 403, true, THttpGetFlag::hg403, TDocVerdict::Forbidden},
    };
    TTestClient client(Port);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.Target);
        const std::size_t before = seen.Count();
        ASSERT_TRUE(client.Send(std::string(c.Method) + " " + c.Target + " HTTP/1.1\r\nHost: a\r\n\r\n"));
        // The HEAD case is read without a body.
        const auto res = client.Read(std::string_view(c.Method) == "HEAD");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Status, c.Status);
        // Each request reaches the core either once or not at all.
        ASSERT_EQ(seen.Count(), before + (c.ReachesCore ? 1 : 0));
        if (!c.ReachesCore)
            continue;
        const TSeen last = seen.Values().back();
        EXPECT_EQ(last.Path, c.Target);
        EXPECT_EQ(last.Flag, c.Flag);
        EXPECT_EQ(last.Verdict, c.Verdict);
    }
}

// With an Asio core the sockets run on the core's own loop: serving files
// and calling handlers starts no thread of the listener's own.
TEST_F(HttpStaticTest, HeadlessListenerRunsOnTheCoreLoop)
{
    // Counts this process's threads through /proc/self/task.
    const auto threads = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    };
    WriteFile("a.txt", "a");
    std::thread::id handlerThread;
    Server->OnGetDocument = [&](THttpConnection&, THttpGetFlag&) { handlerThread = std::this_thread::get_id(); };
    // Counted before the start, so any thread the listener started would raise the count.
    const auto before = threads();
    StartServer();
    const auto res = Fetch("/a.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Body, "a");
    EXPECT_EQ(threads(), before);
    // The handler's thread is read on the core thread, where the handler wrote it.
    EXPECT_EQ(OnCore([&] { return handlerThread; }), CoreThreadId);
}

// A core that is not an Asio loop (the console's) gets requests from the
// listener's own thread, one post for all that are ready.
class TCountingExecutor final : public TExecutor {
public:
    // Holds a reference, so the inner executor must outlive this one.
    explicit TCountingExecutor(TExecutor& inner) : FInner(inner) {}
    // Counts each post and then forwards it. Timers and message pumping pass through without being
    // counted.
    void Post(TTask task) override
    {
        ++Posts;
        FInner.Post(std::move(task));
    }
    TTimerId SetTimer(std::chrono::milliseconds interval, bool periodic, TTask task) override
    {
        return FInner.SetTimer(interval, periodic, std::move(task));
    }
    void KillTimer(TTimerId id) override { FInner.KillTimer(id); }
    void ProcessMessages() override { FInner.ProcessMessages(); }
    // Atomic, since posts may come from the listener's thread while the test reads the count.
    std::atomic<int> Posts{0};

private:
    TExecutor& FInner;
};

TEST_F(HttpStaticTest, HandOffToAnotherCoreCarriesEveryReadyRequestInOnePost)
{
    TCountingExecutor counting(Core);
    // The fixture's server is destroyed on the core thread before a new one is built on the
    // counting executor.
    OnCore([this] { Server.reset(); });
    Server = std::make_unique<THttpServer>(counting);
    Server->Settings.Addr = "127.0.0.1";
    Server->Settings.Port = 0;
    std::vector<std::thread::id> handlerThreads;
    // Each answer echoes its path, so every client can tell its own answer.
    Server->OnGetDocument = [&](THttpConnection& c, THttpGetFlag& flags) {
        handlerThreads.push_back(std::this_thread::get_id());
        c.Answer(flags, 200, "text/plain", c.Path);
    };
    StartServer();

    constexpr int kClients = 4;
    std::promise<void> release;
    auto gate = release.get_future().share();
    // The task blocks the core until the promise is set, so nothing posted to the core can run
    // yet.
    Core.Post([gate] { gate.wait(); }); // the core is busy while the requests come in
    std::vector<std::unique_ptr<TTestClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<TTestClient>(Port));
        ASSERT_TRUE(clients.back()->Send(GetRequest("/r" + std::to_string(i))));
    }
    // Waits up to about 5 s until the listener has counted all four requests.
    for (int i = 0; i < 500 && Server->RequestCount() < kClients; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(Server->RequestCount(), std::uint64_t(kClients));
    // While the core is busy, every further request joins the one post
    // already queued; a post per request would show here.
    std::this_thread::sleep_for(200ms);
    // A single post carries all four requests.
    EXPECT_EQ(counting.Posts.load(), 1);
    // Releasing the gate lets the core run the queued post, and the handlers with it.
    release.set_value();
    for (int i = 0; i < kClients; ++i) {
        const auto res = clients[i]->Read();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Body, "/r" + std::to_string(i));
    }
    // handlerThreads is touched only on the core thread, so it is read there.
    const auto seen = OnCore([&] { return handlerThreads; });
    ASSERT_EQ(seen.size(), std::size_t(kClients));
    for (const auto& id : seen) EXPECT_EQ(id, CoreThreadId);
    // The server is destroyed on the core thread before counting, which it was built with, goes
    // out of scope.
    OnCore([this] { Server.reset(); });
}

} // namespace
