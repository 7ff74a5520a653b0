// multipart/form-data decoding: the parts a browser sends, the malformed
// bodies that must be refused, and arbitrary bytes.
#include <gtest/gtest.h>

#include <random>

#include "Multipart.h"

namespace {
const std::string kType = "multipart/form-data; boundary=----XyZ";

std::string Body(std::initializer_list<std::pair<std::string, std::string>> parts, const std::string& boundary = "----XyZ")
{
    std::string body;
    for (const auto& [header, data] : parts) body += "--" + boundary + "\r\n" + header + "\r\n\r\n" + data + "\r\n";
    return body + "--" + boundary + "--\r\n";
}

// Every part's data must lie inside the body it was decoded from.
void ExpectInside(const std::vector<TMultipartPart>& parts, std::string_view body)
{
    for (const auto& part : parts) {
        ASSERT_GE(part.Data.data(), body.data());
        ASSERT_LE(part.Data.data() + part.Data.size(), body.data() + body.size());
    }
}
}  // namespace

TEST(Multipart, BrowserForm)
{
    const std::string data = std::string("bin\r\n--\0\r\n---XyZ\r\n", 19);  // looks almost like a delimiter
    const std::string body = "preamble\r\n" +
                             Body({{"Content-Disposition: form-data; name=\"title\"", "hello"},
                                   {"content-disposition: form-data; name=\"file\"; filename=\"C:\\dir\\a;b.txt\"\r\n"
                                    "Content-Type: application/octet-stream",
                                    data},
                                   {"Content-Disposition: form-data; name=empty", ""}}) +
                             "epilogue";
    const auto parts = qbDecodeMultipart(kType, body);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].Name, "title");
    EXPECT_EQ(parts[0].FileName, "");
    EXPECT_EQ(parts[0].Data, "hello");
    EXPECT_EQ(parts[1].Name, "file");
    EXPECT_EQ(parts[1].FileName, "C:\\dir\\a;b.txt");  // backslashes are no escapes
    EXPECT_EQ(parts[1].ContentType, "application/octet-stream");
    EXPECT_EQ(parts[1].Data, data);
    EXPECT_EQ(parts[2].Name, "empty");
    EXPECT_TRUE(parts[2].Data.empty());
    ExpectInside(parts, body);
}

TEST(Multipart, BoundaryParameter)
{
    EXPECT_EQ(qbMultipartBoundary("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(qbMultipartBoundary("multipart/form-data;BOUNDARY=\"a b;c\"; charset=x"), "a b;c");
    EXPECT_EQ(qbMultipartBoundary("multipart/form-data; charset=x;boundary=q"), "q");
    EXPECT_EQ(qbMultipartBoundary("multipart/form-data; xboundary=q"), "");
    EXPECT_EQ(qbMultipartBoundary("multipart/form-data"), "");
    const std::string body = Body({{"Content-Disposition: form-data; name=x", "1"}}, "a b");  // the parts view it
    const auto parts = qbDecodeMultipart("multipart/form-data; boundary=\"a b\"", body);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Data, "1");
}

TEST(Multipart, NameIsNotTakenFromFilename)
{
    const auto parts =
        qbDecodeMultipart(kType, Body({{"Content-Disposition: form-data; filename=\"f.txt\"; name=\"file\"", "x"}}));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Name, "file");
    EXPECT_EQ(parts[0].FileName, "f.txt");
}

TEST(Multipart, MalformedBodiesAreRefused)
{
    const std::string good = Body({{"Content-Disposition: form-data; name=file; filename=a", "data"}});
    struct Case {
        std::string type, body;
    } cases[] = {
        {"multipart/form-data", good},                               // no boundary
        {kType, "no delimiter at all"},
        {kType, good.substr(0, good.size() - 12)},                   // cut inside the data
        {kType, "------XyZ\r\nContent-Disposition: form-data"},      // header never ends
        {kType, "------XyZ junk\r\n\r\nx\r\n------XyZ--"},          // bad boundary line
        {kType, ""},
    };
    for (const auto& c : cases) EXPECT_THROW(qbDecodeMultipart(c.type, c.body), EMultipartError) << c.body;
}

TEST(Multipart, AnyBytesDecodeOrRefuseCleanly)
{
    std::mt19937 random(12345);
    const std::string seed = Body({{"Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"", "12345"},
                                   {"Content-Disposition: form-data; name=x", ""}});
    const std::string alphabet = "-\r\n\"; =XyZabc\0\xFF";
    for (int round = 0; round < 20000; ++round) {
        std::string body;
        if (round % 2) {
            body = seed;  // mutate a valid body
            const int edits = 1 + int(random() % 6);
            for (int e = 0; e < edits && !body.empty(); ++e) {
                const std::size_t at = random() % body.size();
                switch (random() % 3) {
                case 0: body[at] = alphabet[random() % alphabet.size()]; break;
                case 1: body.erase(at, 1 + random() % 8); break;
                default: body.insert(at, 1, alphabet[random() % alphabet.size()]);
                }
            }
        } else {
            body.resize(random() % 96);
            for (auto& c : body) c = round % 4 ? alphabet[random() % alphabet.size()] : char(random());
            if (round % 3 == 0) body = "------XyZ\r\n" + body;
        }
        try {
            ExpectInside(qbDecodeMultipart(kType, body), body);
        } catch (const EMultipartError&) {
        }
        if (HasFatalFailure()) FAIL() << "round " << round;
    }
}
