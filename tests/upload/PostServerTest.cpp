// POST through the real server program over loopback: admission, the form
// handler and both kinds of upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace fs = std::filesystem;

namespace {

// The exact body the server answers a stored multipart upload with; tests compare it whole.
const std::string kSuccess = R"({"m":"update","o":"this.alert('uploaded!');"})";
// The content type of every multipart post here; its boundary, with the delimiter's leading "--",
// gives the "------qbB0undary" lines that FilePart writes.
const std::string kType = "multipart/form-data; boundary=----qbB0undary";
// Bytes the server puts at the start of a form file it creates itself; a file that existed without
// them gets none added.
const std::string kMark = "\xEF\xBB\xBF";

// Content-Length is stated as given and never checked against a body, so a test can announce more
// bytes than it sends, or send more than it announces. An empty type leaves out Content-Type, and
// extra must be whole header lines, each ending in CRLF.
std::string PostHeader(const std::string& path, const std::string& type, std::int64_t length,
                       const std::string& extra = "")
{
    // The lone CRLF at the end closes the header block, so a body can be appended directly.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
           "Content-Length: " + std::to_string(length) + "\r\n" + extra + "\r\n";
}

// One file part as the page's upload script posts it.
std::string FilePart(const std::string& fileName, const std::string& data, const std::string& partName = "file")
{
    // The line break before the closing boundary belongs to the delimiter, not to data, so a
    // stored file must equal data byte for byte.
    return "------qbB0undary\r\nContent-Disposition: form-data; name=\"" + partName + "\"; filename=\"" + fileName +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n------qbB0undary--\r\n";
}

// Both texts are inserted as given, so a caller passes them already escaped; an empty fileName
// stands for cases where the page shows no name.
std::string ErrorPage(const std::string& fileName, const std::string& error)
{
    return "<HTML><HEAD><TITLE>ICS WebServer Upload Demo Error</TITLE></HEAD>\r\n<BODY><H2>ERROR:</H2>\r\n"
           "<P>Filename = &quot;" + fileName + "&quot;</P><P>" + error + "</P>"
           "<A HREF=\"/formupload.html\">More file upload</A><BR><A HREF=\"/demo.html\">Back to demo menu</A><BR>"
           "</BODY></HTML>";
}

// A single server process serves every test of the suite, so files persist between tests; each
// test removes or writes what it checks before posting.
class PostServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Server = new TServerProcess;
        // On a failed start, the server's output is printed with the failure.
        ASSERT_TRUE(Server->Start()) << Server->Output();
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    // Runs after each test on a fresh connection: the 404 for a missing file shows the server
    // survived whatever the test sent, including cut-off and refused bodies.
    void TearDown() override
    {
        // Whatever a test sent, the server goes on answering.
        TTestClient client(Server->Port());
        ASSERT_TRUE(client.Send(GetRequest("/favicon.ico")));
        const auto response = client.Read();
        ASSERT_TRUE(response) << Server->Output();
        EXPECT_EQ(response->Status, 404);
    }

    // Each call opens its own connection and sends header and body in one piece, with
    // Content-Length set to the body size. The result is nullopt when sending fails, and otherwise
    // whatever Read returns.
    static std::optional<TResponse> Post(const std::string& path, const std::string& type, const std::string& body)
    {
        TTestClient client(Server->Port());
        if (!client.Send(PostHeader(path, type, std::int64_t(body.size())) + body)) return std::nullopt;
        return client.Read();
    }
    // Where an upload named name is expected under the server's base folder.
    static fs::path Uploaded(const std::string& name) { return Server->Base() / "upload" / name; }
    static std::string FormFile() { return Server->ReadFile("FormHandler.txt"); }

    // Created in SetUpTestSuite, deleted in TearDownTestSuite and null outside the suite.
    static TServerProcess* Server;
};
TServerProcess* PostServer::Server = nullptr;

}  // namespace

TEST_F(PostServer, AdmissionByAnnouncedLength)
{
    // The first length is the largest one admitted: one byte more is refused with 403, and so is
    // 2^40, far beyond it.
    struct Case {
        std::int64_t length;
        int status;  // 100: admitted, the body is awaited
    } cases[] = {{62914560, 100}, {62914561, 403}, {std::int64_t(1) << 40, 403}};
    for (const auto& c : cases) {
        TTestClient client(Server->Port());
        // Only the header: the answer comes before any body byte is sent.
        ASSERT_TRUE(client.Send(PostHeader("/upload", "application/binary", c.length, "Expect: 100-continue\r\n")));
        const auto response = client.Read();
        ASSERT_TRUE(response) << c.length;
        EXPECT_EQ(response->Status, c.status) << c.length;
        if (c.status == 403) {
            // A refused request also ends the connection from the server's side.
            EXPECT_TRUE(client.ClosedByPeer());
        }
        // Leaving mid-body routes nothing.
    }
    // No body byte was ever sent, so nothing may have created the upload folder.
    EXPECT_FALSE(fs::exists(Server->Base() / "upload"));
}

TEST_F(PostServer, EmptyBodyGetsTheListenersPage)
{
    // One path for each kind of POST target: the form handler, multipart upload and binary upload.
    for (const char* path : {"/cgi-bin/FormHandler", "/upload", "/cgi-bin/x.txt"}) {
        const auto response = Post(path, "application/binary", "");
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->Status, 404) << path;
    }
    // An empty form post records nothing.
    EXPECT_FALSE(fs::exists(Server->Base() / "FormHandler.txt"));
}

TEST_F(PostServer, OtherMethodsAreNotAllowed)
{
    // Only the method differs from a valid form post, so the 405 comes from the method alone, and
    // nothing is recorded.
    for (const char* method : {"PUT", "PATCH"}) {
        TTestClient client(Server->Port());
        ASSERT_TRUE(client.Send(std::string(method) +
                                " /cgi-bin/FormHandler HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\nFirstName=A"));
        const auto response = client.Read();
        ASSERT_TRUE(response) << method;
        EXPECT_EQ(response->StatusLine, "HTTP/1.1 405 Method Not Allowed") << method;
    }
    EXPECT_FALSE(fs::exists(Server->Base() / "FormHandler.txt"));
}

TEST_F(PostServer, FormHandlerRecordsAndAnswers)
{
    // Starting without a form file makes the file begin with the mark and hold only this test's
    // lines.
    fs::remove(Server->Base() / "FormHandler.txt");
    const auto first = Post("/cgi-bin/FormHandler", "application/x-www-form-urlencoded", "FirstName=Ann&LastName=Lee");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Status, 200);
    EXPECT_EQ(first->Header("Content-Type"), "text/html");
    // The whole answer page is checked once; later cases only look for their <P> line. The text
    // after "@" is the client's loopback address.
    EXPECT_EQ(first->Body,
              "<HTML><HEAD><TITLE>ICS WebServer Form Demo</TITLE></HEAD>\r\n<BODY><H2>Your data has been recorded:</H2>"
              "\r\n<P>Ann.Lee@127.0.0.1</P><A HREF=\"/form.html\">More data entry</A><BR>"
              "<A HREF=\"/FormData.html\">View data file</A><BR><A HREF=\"/demo.html\">Back to demo menu</A><BR>"
              "</BODY></HTML>");

    // In order, the cases cover: a path in other letter case with a repeated field name, where the
    // first match wins; escaping in the page but raw text in the file; UTF-8 letters as entities;
    // a raw zero byte that ends the text; and no known field, which still records ".".
    struct Case {
        const char* path;
        std::string body;
        const char* recorded;  // the line after its time stamp
        const char* answered;  // inside <P>...</P>
    } cases[] = {
        {"/CGI-BIN/formhandler", "LastName=Lee&FirstName=Bob&firstname=Eve", "Bob.Lee", "Bob.Lee"},
        {"/cgi-bin/FormHandler", "FirstName=%3Cb%3E+%26&LastName=O%27Neil", "<b> &.O'Neil", "&lt;b&gt; &amp;.O&#39;Neil"},
        {"/cgi-bin/FormHandler", "FirstName=%C3%A9mile&LastName=%E2%82%AC", "\xC3\xA9mile.\xE2\x82\xAC",
         "&eacute;mile.&#8364;"},
        {"/cgi-bin/FormHandler", std::string("FirstName=Z\0&LastName=Q", 23), "Z.", "Z."},  // text ends at a zero byte
        {"/cgi-bin/FormHandler", "nothing=here", ".", "."},
    };
    // A pattern for the whole file: the mark, then one line per post, each with an eight-digit and
    // a six-digit time stamp, with the Ann line first.
    std::string expected = kMark + "\\d{8} \\d{6} Ann\\.Lee@127\\.0\\.0\\.1\r\n";
    for (const auto& c : cases) {
        const auto response = Post(c.path, "application/x-www-form-urlencoded", c.body);
        ASSERT_TRUE(response) << c.body;
        EXPECT_EQ(response->Status, 200);
        EXPECT_NE(response->Body.find(std::string("<P>") + c.answered + "@127.0.0.1</P>"), std::string::npos)
            << response->Body;
        // Regex metacharacters of the recorded text are escaped, e.g. "Bob.Lee" becomes
        // "Bob\.Lee", so it matches only itself.
        expected += "\\d{8} \\d{6} " + std::regex_replace(c.recorded, std::regex(R"([.^$|()\[\]*+?{}\\])"), "\\$&") +
                    "@127\\.0\\.0\\.1\r\n";
    }
    // regex_match must cover the whole file, so an extra, missing or reordered line fails.
    EXPECT_TRUE(std::regex_match(FormFile(), std::regex(expected))) << FormFile();
}

TEST_F(PostServer, FormFileWithoutMarkKeepsItsBytes)
{
    // A file written beforehand without the mark keeps its bytes; the new line goes after them,
    // and no mark is inserted. The post also carries no content type.
    Server->WriteFile("FormHandler.txt", "old line\r\n");
    ASSERT_EQ(Post("/cgi-bin/FormHandler", "", "FirstName=A&LastName=B")->Status, 200);
    EXPECT_TRUE(std::regex_match(FormFile(), std::regex("old line\r\n\\d{8} \\d{6} A\\.B@127\\.0\\.0\\.1\r\n")))
        << FormFile();
}

TEST_F(PostServer, FormFileThatCannotBeOpenedGets500)
{
    fs::remove(Server->Base() / "FormHandler.txt");
    // A directory under the form file's name makes opening the file for append fail.
    fs::create_directory(Server->Base() / "FormHandler.txt");
    const auto response = Post("/cgi-bin/FormHandler", "", "FirstName=A");
    // Removed before any assertion, so a failure cannot leave the directory for later tests.
    fs::remove(Server->Base() / "FormHandler.txt");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 500);
}

TEST_F(PostServer, MultipartStoresUnderFreeNames)
{
    fs::remove_all(Server->Base() / "upload");
    // A taken name gets "___N" before its last extension, counting up from 1, and a name with no
    // dot gets it at the end. Only the last dot counts, so "x.tar.gz" becomes "x.tar___1.gz";
    // everything up to the last backslash or drive colon is dropped.
    struct Case {
        const char* fileName;
        const char* stored;
    } cases[] = {
        {"a.txt", "a.txt"},     {"a.txt", "a___1.txt"},       {"a.txt", "a___2.txt"},
        {"README", "README"},   {"README", "README___1"},     {"x.tar.gz", "x.tar.gz"},
        {"x.tar.gz", "x.tar___1.gz"},
        {"C:\\Users\\me\\w.txt", "w.txt"},  // the client's folder is dropped
        {"D:v.txt", "v.txt"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each body differs, and each holds a zero byte and CRLF plus "--", which starts like a
        // delimiter without being one, so the parser must keep it as data.
        const std::string data = "content " + std::to_string(++n) + std::string("\0\r\n--\xFF", 6);
        // Odd cases name the part "file" and even ones "FILE"; both are taken as the file part.
        const auto response = Post("/upload", kType, FilePart(c.fileName, data, n % 2 ? "file" : "FILE"));
        ASSERT_TRUE(response) << c.stored;
        EXPECT_EQ(response->Status, 200);
        EXPECT_EQ(response->Header("Content-Type"), "text/html");
        EXPECT_EQ(response->Body, kSuccess) << c.stored;
        std::ifstream in(Uploaded(c.stored), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data) << c.stored;
    }
    // Nine posts leave nine files, so no upload overwrote another.
    EXPECT_EQ(std::distance(fs::directory_iterator(Server->Base() / "upload"), fs::directory_iterator()), 9);
}

// A page's plain form submit carries its number in the query, for a proxy.
TEST_F(PostServer, MultipartWithAQueryIsStoredLikeAnyOther)
{
    fs::remove_all(Server->Base() / "upload");
    // The query after the path plays no part in naming: the file is stored as q.txt.
    const auto response = Post("/upload?shuntflag=1234", kType, FilePart("q.txt", "queried"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 200);
    EXPECT_EQ(response->Body, kSuccess);
    std::ifstream in(Uploaded("q.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "queried");
}

TEST_F(PostServer, MultipartErrorPages)
{
    // A name over 300 characters that the file system refuses; it starts with "<b>" to check that
    // the page escapes it.
    const std::string longName = "<b>" + std::string(300, 'n') + ".txt";
    // The cases cover a part not named file, an empty file name, a name that is only a folder,
    // empty data, a body cut 60 bytes in (inside the part header) and a body with no boundary at
    // all.
    struct Case {
        std::string body;
        std::string page;
    } cases[] = {
        {FilePart("a.txt", "x", "other"), ErrorPage("", "Missing file")},
        {FilePart("", "x"), ErrorPage("", "Missing file name")},
        {FilePart("C:\\dir\\", "x"), ErrorPage("", "Missing file name")},
        {FilePart("e.txt", ""), ErrorPage("e.txt", "Empty file")},
        {FilePart("e.txt", "x").substr(0, 60), ErrorPage("", "EMultipartError: Unterminated part header")},
        {"garbage", ErrorPage("", "EMultipartError: No opening boundary")},
    };
    for (const auto& c : cases) {
        const auto response = Post("/upload", kType, c.body);
        ASSERT_TRUE(response);
        // A failed multipart upload still gets status 200; the error is in the page.
        EXPECT_EQ(response->Status, 200);
        EXPECT_EQ(response->Body, c.page);
    }
    // A name the file system refuses: the error names the file, escaped.
    const auto response = Post("/upload", kType, FilePart(longName, "x"));
    ASSERT_TRUE(response);
    // The file-system error quotes the name with "&#34;".
    EXPECT_NE(response->Body.find("<P>EFCreateError: Cannot create file &#34;"), std::string::npos) << response->Body;
    EXPECT_NE(response->Body.find("&lt;b&gt;nnn"), std::string::npos);
    // No raw "<b>" from the name survives anywhere in the page.
    EXPECT_EQ(response->Body.find("<b>"), std::string::npos);
}

TEST_F(PostServer, RefusedUploads)
{
    // Every case must get 403. They cover an upload path with more after it, a multipart type in
    // other letter case, a non-multipart type or none on /upload, names that climb out or hold a
    // control byte, and, in a binary path, encoded slashes and backslashes, drive colons, dot
    // names, zero bytes and no name at all.
    struct Case {
        const char* path;
        std::string type;
        std::string body;
    } cases[] = {
        {"/upload/xy", kType, FilePart("a.txt", "x")},  // multipart names no file in its path
        {"/upload", "Multipart/Form-Data; boundary=----qbB0undary", FilePart("a.txt", "x")},
        {"/upload", "text/plain", "x"},
        {"/upload", "", "x"},
        {"/upload", kType, FilePart("../evil.txt", "x")},
        {"/upload", kType, FilePart("..", "x")},
        {"/upload", kType, FilePart("a\x01z", "x")},
        {"/cgi-bin/a%2Fb.txt", "application/binary", "x"},
        {"/cgi-bin/a%5Cb.txt", "application/binary", "x"},
        {"/cgi-bin/c:b.txt", "application/binary", "x"},
        {"/cgi-bin/..", "application/binary", "x"},
        {"/cgi-bin/%2E", "application/binary", "x"},
        {"/cgi-bin/a%00b", "application/binary", "x"},
        {"/upload", "application/binary", "x"},  // no name
        {"/cgi-bin/", "application/binary", "x"},
    };
    // Cleared first, so the final check proves that none of the refused posts wrote a file.
    fs::remove_all(Server->Base() / "upload");
    for (const auto& c : cases) {
        const auto response = Post(c.path, c.type, c.body);
        ASSERT_TRUE(response) << c.path << " " << c.type;
        EXPECT_EQ(response->Status, 403) << c.path << " " << c.type;
    }
    EXPECT_FALSE(fs::exists(Server->Base() / "evil.txt"));
    // The server may create the folder, but nothing may be in it.
    EXPECT_TRUE(!fs::exists(Server->Base() / "upload") || fs::is_empty(Server->Base() / "upload"));
}

TEST_F(PostServer, BinaryUploadReplacesAndDecodesItsName)
{
    fs::remove_all(Server->Base() / "upload");
    // The exact page of a stored binary upload, compared at the end once report.txt exists.
    const std::string page =
        "<HTML><HEAD><TITLE>ICS WebServer Form Demo</TITLE></HEAD>\r\n<BODY><H2>Your file has been saved1:</H2>\r\n"
        "<P>Filename = &quot;report.txt&quot;</P><A HREF=\"/formupload.html\">More file upload</A><BR>"
        "<A HREF=\"/demo.html\">Back to demo menu</A><BR></BODY></HTML>";
    // The cases are a first store with a zero byte in it, then a second store under the same name,
    // with the type in other letter case, that replaces the first. The last case is a name whose
    // %20, + and %3C...%3E become blank, blank and "<v>" on disk but are shown escaped.
    struct Case {
        const char* path;
        const char* type;
        std::string body;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"/cgi-bin/report.txt", "application/binary", std::string("first\0", 6), "report.txt", "report.txt"},
        {"/cgi-bin/report.txt", "Application/BINARY", "2nd", "report.txt", "report.txt"},  // replaced
        {"/cgi-bin/my%20report+%3Cv%3E.txt", "application/binary", "x", "my report <v>.txt", "my report &lt;v&gt;.txt"},
    };
    for (const auto& c : cases) {
        const auto response = Post(c.path, c.type, c.body);
        ASSERT_TRUE(response) << c.path;
        EXPECT_EQ(response->Status, 200);
        EXPECT_NE(response->Body.find(std::string("&quot;") + c.shown + "&quot;"), std::string::npos) << response->Body;
        std::ifstream in(Uploaded(c.stored), std::ios::binary);
        // The stored file must equal the body exactly, so a replaced file holds only the newer
        // bytes.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.body) << c.path;
    }
    // One more replacement, this time comparing the whole page.
    EXPECT_EQ(Post("/cgi-bin/report.txt", "application/binary", "x")->Body, page);
    // A file that cannot be created gets an error status.
    const auto response = Post("/cgi-bin/" + std::string(300, 'n'), "application/binary", "x");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 500);
}

TEST_F(PostServer, BodyEndsExactlyAtTheAnnouncedLength)
{
    fs::remove_all(Server->Base() / "upload");
    // Both posts travel on this one connection.
    TTestClient client(Server->Port());
    // Two bodies on one kept-alive connection, the second shorter: the
    // buffer is reused and each store holds only its own bytes.
    ASSERT_TRUE(client.Send(PostHeader("/cgi-bin/one.bin", "application/binary", 10) + "0123456789"));
    const auto first = client.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Status, 200);
    ASSERT_TRUE(client.Send(PostHeader("/cgi-bin/two.bin", "application/binary", 3) + "abc"));
    const auto second = client.Read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Status, 200);
    // Three bytes: nothing of the first, longer body is left in the second file.
    EXPECT_EQ(fs::file_size(Uploaded("two.bin")), 3u);

    // Surplus bytes never become part of the body.
    TTestClient surplus(Server->Port());
    // Only five of the ten body bytes are announced.
    ASSERT_TRUE(surplus.Send(PostHeader("/cgi-bin/three.bin", "application/binary", 5) + "helloEXTRA"));
    const auto third = surplus.Read();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Status, 200);
    EXPECT_EQ(fs::file_size(Uploaded("three.bin")), 5u);

    // A client that leaves mid-body stores nothing.
    {
        // Closed at the end of this block, with 9 of the 100 announced bytes sent.
        TTestClient leaving(Server->Port());
        ASSERT_TRUE(leaving.Send(PostHeader("/cgi-bin/four.bin", "application/binary", 100) + "only part"));
    }
    // A later post on a new connection still succeeds, and four.bin never appears.
    EXPECT_EQ(Post("/cgi-bin/five.bin", "application/binary", "5")->Status, 200);
    EXPECT_FALSE(fs::exists(Uploaded("four.bin")));
}

namespace {

// The server's disk is full while this lives: any one file it writes ends
// after `bytes`.
class TFullDisk {
public:
    // Setting the limit must succeed, since every check in the scope assumes it is in place.
    TFullDisk(const TServerProcess& server, rlim_t bytes) : FServer(server)
    {
        EXPECT_TRUE(FServer.LimitFileSize(bytes));
    }
    // RLIM_INFINITY lifts the limit when the object goes out of scope, so later posts in the same
    // test have room again.
    ~TFullDisk() { FServer.LimitFileSize(RLIM_INFINITY); }

private:
    // Referenced, not owned: the server must outlive this object.
    const TServerProcess& FServer;
};

std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted, so a comparison does not depend on the order in which the directory lists its
    // entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Escaped(const std::string& text)
{
    // Puts a backslash before each regex metacharacter, e.g. "A.B@1" becomes "A\.B@1", so the text
    // matches only itself.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]*+?{}\\])"), "\\$&");
}

}  // namespace

TEST_F(PostServer, FullDiskLeavesNoPartialUpload)
{
    fs::remove_all(Server->Base() / "upload");
    fs::create_directories(Server->Base() / "upload");
    // An existing report that the failed replacement must leave whole.
    std::ofstream(Uploaded("report.txt"), std::ios::binary) << "the old report, whole";
    // 4000 bytes, four times the 1000-byte limit below, so every write fails part way.
    const std::string big(4000, 'b');
    struct Case {
        const char* path;
        std::string type, body;
        int status;
        std::string page;  // when status is 200
    } cases[] = {
        {"/cgi-bin/report.txt", "application/binary", big, 500, ""},  // replaces nothing
        {"/cgi-bin/new.bin", "application/binary", big, 500, ""},
        {"/upload", kType, FilePart("a.txt", big), 200,
         ErrorPage("a.txt", "EWriteError: Stream write error: File too large")},
    };
    {
        // Limits each file the server writes to 1000 bytes until the block ends.
        TFullDisk full(*Server, 1000);
        for (const auto& c : cases) {
            const auto response = Post(c.path, c.type, c.body);
            ASSERT_TRUE(response) << c.path;
            EXPECT_EQ(response->Status, c.status) << c.path;
            if (c.status == 200) {
                EXPECT_EQ(response->Body, c.page);
            }
        }
    }
    // Only the old report is left: no partial new.bin or a.txt, and no file written aside.
    EXPECT_EQ(FolderNames(Server->Base() / "upload"), std::vector<std::string>{"report.txt"});
    std::ifstream old(Uploaded("report.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the old report, whole");

    // With room again, the name the failed upload wanted is free.
    const auto again = Post("/upload", kType, FilePart("a.txt", big));
    // The stored name is a.txt, not a___1.txt, so the failed upload left nothing under it.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Body, kSuccess);
    EXPECT_EQ(fs::file_size(Uploaded("a.txt")), big.size());
}

TEST_F(PostServer, AllSuffixesTakenIsAnErrorAndStoresNothing)
{
    fs::remove_all(Server->Base() / "upload");
    fs::create_directories(Server->Base() / "upload");
    // a.txt plus a___1.txt through a___9999.txt take every name the server tries.
    std::ofstream(Uploaded("a.txt"));
    for (int counter = 1; counter <= 9999; ++counter)
        std::ofstream(Uploaded("a___" + std::to_string(counter) + ".txt"));
    const auto response = Post("/upload", kType, FilePart("a.txt", "new content"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 200);
    EXPECT_EQ(response->Body, ErrorPage("a.txt", "No free file name"));
    // Still exactly the 10000 empty files made here.
    EXPECT_EQ(std::distance(fs::directory_iterator(Server->Base() / "upload"), fs::directory_iterator()), 10000);
    EXPECT_EQ(fs::file_size(Uploaded("a.txt")), 0u);
    EXPECT_EQ(fs::file_size(Uploaded("a___9999.txt")), 0u);
    // Removed at the end, so the filled folder does not reach later tests.
    fs::remove_all(Server->Base() / "upload");
}

TEST_F(PostServer, FormFileTornLineIsCutAndAFailedAppendLeavesNothing)
{
    const std::string line = "20250101 000000 A.B@1.2.3.4\r\n";
    // The second line lacks its line end, as an interrupted write would leave it.
    Server->WriteFile("FormHandler.txt", kMark + line + "20250101 000001 C.D@1.2");  // torn by a crash
    ASSERT_EQ(Post("/cgi-bin/FormHandler", "", "FirstName=E&LastName=F")->Status, 200);
    const std::string recorded = FormFile();
    // The torn tail is cut off, and the new line follows the last whole one.
    const std::regex firstAppend(kMark + Escaped(line) + "\\d{8} \\d{6} E\\.F@127\\.0\\.0\\.1\r\n");
    EXPECT_TRUE(std::regex_match(recorded, firstAppend)) << recorded;
    {
        // Room for only five bytes beyond the current file, too few for a whole line, so the
        // append must fail.
        TFullDisk full(*Server, recorded.size() + 5);  // room for a few bytes of the line
        const auto response = Post("/cgi-bin/FormHandler", "", "FirstName=G&LastName=H");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 500);
    }
    // The failed append left the file exactly as it was, with no piece of its line.
    EXPECT_EQ(FormFile(), recorded);
    ASSERT_EQ(Post("/cgi-bin/FormHandler", "", "FirstName=I&LastName=J")->Status, 200);
    // The next append follows directly on the kept content.
    EXPECT_TRUE(std::regex_match(FormFile(), std::regex(Escaped(recorded) + "\\d{8} \\d{6} I\\.J@127\\.0\\.0\\.1\r\n")))
        << FormFile();
}

TEST_F(PostServer, ControlCharactersOfAFieldStayInItsLine)
{
    // Without a form file, the first line begins with the mark, as expected below.
    fs::remove(Server->Base() / "FormHandler.txt");
    struct Case {
        std::string body;
        std::string recorded;  // between the time stamp and "@"
        std::string answered;  // between "<P>" and "@", as ever
    } cases[] = {
        {"FirstName=a%0D%0Ab&LastName=c", "a\\r\\nb.c", "a\r\n<BR>b.c"},
        {"FirstName=x%0D%0A20260101+000000+Forged.Rec%40127.0.0.1%0D%0A&LastName=y",
         "x\\r\\n20260101 000000 Forged.Rec@127.0.0.1\\r\\n.y",
         "x\r\n<BR>20260101 000000 Forged.Rec@127.0.0.1\r\n<BR>.y"},
        {"FirstName=%09tab%1B%7F%00z&LastName=%C2%85nel%0B", "\\ttab\\u001B\\u007F\\u0000z.\\u0085nel\\u000B",
         std::string("&nbsp;tab\x1b\x7f\0z.\xC2\x85nel\x0b", 20)},
        {"FirstName=back%5Cslash+%25+%C3%A9+%5Cn&LastName=%E2%80%A8", "back\\slash % \xC3\xA9 \\n.\xE2\x80\xA8",
         "back\\slash % &eacute; \\n.&#8232;"},  // ordinary text as typed
    };
    std::string expected = kMark;
    for (const auto& c : cases) {
        const auto response = Post("/cgi-bin/FormHandler", "", c.body);
        ASSERT_TRUE(response) << c.body;
        EXPECT_EQ(response->Status, 200);
        EXPECT_NE(response->Body.find("<P>" + c.answered + "@127.0.0.1</P>"), std::string::npos) << response->Body;
        expected += "\\d{8} \\d{6} " + Escaped(c.recorded) + "@127\\.0\\.0\\.1\r\n";
    }
    EXPECT_TRUE(std::regex_match(FormFile(), std::regex(expected))) << FormFile();
}

// The disk that config.json, the database and the form file need is never
// given to clients: with a reserve larger than any disk, nothing is stored.
TEST(PostDiskReserve, PostsAndUploadsLeaveTheReserveFree)
{
    // This server is separate from the suite's because it needs its own config.json.
    TServerProcess server;
    // A disk reserve larger than any disk leaves no room for any post.
    server.WriteFile("config.json", R"({"port":0,"diskreserve":1000000000000000000})");
    ASSERT_TRUE(server.Start()) << server.Output();
    const auto post = [&](const std::string& path, const std::string& type, const std::string& body) {
        TTestClient client(server.Port());
        EXPECT_TRUE(client.Send(PostHeader(path, type, std::int64_t(body.size())) + body));
        return client.Read();
    };
    auto response = post("/cgi-bin/report.txt", "application/binary", "data");
    ASSERT_TRUE(response);
    // A binary upload is refused with 507.
    EXPECT_EQ(response->Status, 507);
    response = post("/upload", kType, FilePart("a.txt", "data"));
    ASSERT_TRUE(response);
    // A multipart upload answers with the error page instead of a status.
    EXPECT_EQ(response->Body, ErrorPage("a.txt", "Not enough disk space"));
    response = post("/cgi-bin/FormHandler", "application/x-www-form-urlencoded", "FirstName=A&LastName=B");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 507);
    EXPECT_FALSE(fs::exists(server.Base() / "upload" / "report.txt"));
    EXPECT_FALSE(fs::exists(server.Base() / "upload" / "a.txt"));
    EXPECT_FALSE(fs::exists(server.Base() / "FormHandler.txt"));
    // Stop is expected to return 0.
    EXPECT_EQ(server.Stop(), 0);
}

namespace {
// The names in the upload folder, temporary files among them.
std::vector<std::string> UploadFolderNames(const TServerProcess& server)
{
    const fs::path folder = server.Base() / "upload";
    // Empty while the folder does not exist, so it can be polled before the first upload creates
    // it.
    return fs::exists(folder) ? FolderNames(folder) : std::vector<std::string>{};
}
}  // namespace

// An upload goes to disk as it arrives: the largest one of each kind moves
// the server's peak memory by a few pieces of it, never by the body.
TEST(UploadMemory, LargestUploadsAreNeverHeldWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine, so peaks say nothing of the server's";
#endif
    // A fresh server, so its peak memory reflects only these uploads.
    TServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Output();
    constexpr std::int64_t kBound = 8 * 1024;  // KiB; a body held whole is 61,440
    // Just under the largest admitted length, leaving room for the framing that FilePart adds; the
    // ASSERT_LE below checks that each body still fits.
    std::string data(std::size_t(62914560 - 1024), '\0');
    // A fixed seed makes the data the same on every run.
    std::mt19937 random(4);
    for (auto& c : data) c = char(random());
    // Appending 1024 bytes to data makes the binary body exactly the largest admitted length.
    struct Case {
        const char* path;
        std::string type;
        std::string body;
        const char* stored;
        std::size_t size;
    } cases[] = {
        {"/upload", kType, FilePart("big.bin", data), "big.bin", data.size()},
        {"/cgi-bin/raw.bin", "application/binary", data + std::string(1024, 'r'), "raw.bin", 62914560},
    };
    for (const auto& c : cases) {
        ASSERT_LE(c.body.size(), 62914560u);
        // PeakKiB is a high-water mark, so the growth an upload causes is its difference from the
        // reading taken before it.
        const long before = server.PeakKiB();
        ASSERT_GT(before, 0);
        TTestClient client(server.Port());
        ASSERT_TRUE(client.Send(PostHeader(c.path, c.type, std::int64_t(c.body.size())) + c.body));
        const auto response = client.Read();
        ASSERT_TRUE(response) << c.stored;
        EXPECT_EQ(response->Status, 200) << c.stored;
        EXPECT_LT(server.PeakKiB() - before, kBound) << c.stored;
        EXPECT_EQ(fs::file_size(server.Base() / "upload" / c.stored), c.size);
    }
    std::ifstream in(server.Base() / "upload" / "big.bin", std::ios::binary);
    // The whole multipart file is compared, not only its size.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == data);
    EXPECT_EQ(server.Stop(), 0);
}

// A client that leaves part way through an upload whose first pieces are
// already on disk leaves nothing behind, not even the file written aside.
TEST_F(PostServer, UploadCutOffMidwayLeavesNoFile)
{
    fs::remove_all(Server->Base() / "upload");
    // Half of this megabyte is sent, enough for the server to start writing before the client
    // leaves.
    const std::string data(1024 * 1024, 'd');
    struct Case {
        const char* path;
        std::string type;
        std::string body;
    } cases[] = {
        {"/upload", kType, FilePart("cut.bin", data)},
        {"/cgi-bin/cut.bin", "application/binary", data},
    };
    for (const auto& c : cases) {
        {
            TTestClient leaving(Server->Port());
            ASSERT_TRUE(leaving.Send(PostHeader(c.path, c.type, std::int64_t(c.body.size())) +
                                     c.body.substr(0, c.body.size() / 2)));
            // Bounded wait until the first half is written aside.
            for (int i = 0; i < 200 && UploadFolderNames(*Server).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Exactly one name must be present: the file being written while the body arrives.
            EXPECT_EQ(UploadFolderNames(*Server).size(), 1u) << c.path << ": the upload is written as it arrives";
        }
        // The connection closed at the end of the block; this polls for up to two seconds for the
        // server to remove the file.
        for (int i = 0; i < 200 && !UploadFolderNames(*Server).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(UploadFolderNames(*Server), std::vector<std::string>{}) << c.path;
    }
}
