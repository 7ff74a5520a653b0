// multipart/form-data decoding: the parts a browser sends, the malformed
// bodies that must be refused, and arbitrary bytes.
#include <gtest/gtest.h>

#include <random>

#include "Multipart.h"

namespace {
// The boundary is four dashes and XyZ; a delimiter line adds two more dashes in front, which is
// why the hand-written bodies below use "------XyZ".
const std::string kType = "multipart/form-data; boundary=----XyZ";

// Each part is written as a delimiter line, its header text, a blank line, the data and CRLF. The
// body ends with the closing delimiter, its "--" and CRLF.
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
    // The data holds CRLF, "--", a NUL and a line starting with fewer dashes than the delimiter,
    // so it must come back byte for byte.
    const std::string data = std::string("bin\r\n--\0\r\n---XyZ\r\n", 19);  // looks almost like a delimiter
    const std::string body = "preamble\r\n" +
                             Body({{"Content-Disposition: form-data; name=\"title\"", "hello"},
                                   {"content-disposition: form-data; name=\"file\"; filename=\"C:\\dir\\a;b.txt\"\r\n"
                                    "Content-Type: application/octet-stream",
                                    data},
                                   {"Content-Disposition: form-data; name=empty", ""}}) +
                             "epilogue";
    // The preamble before the first delimiter and the epilogue after the closing one are dropped,
    // leaving three parts.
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

// The parameter is found whatever its letter case and its place among the others, and a quoted
// value keeps its blank and semicolon. A longer name that ends in "boundary" does not count, so
// the result there is empty.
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

// Here filename comes first, so a lookup of the name parameter must not match the "name=" inside
// "filename=".
TEST(Multipart, NameIsNotTakenFromFilename)
{
    const auto parts =
        qbDecodeMultipart(kType, Body({{"Content-Disposition: form-data; filename=\"f.txt\"; name=\"file\"", "x"}}));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Name, "file");
    EXPECT_EQ(parts[0].FileName, "f.txt");
}

// Each body must throw EMultipartError. The empty body and one with no delimiter are refused
// rather than read as having no parts.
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

// Odd rounds make one to six random substitutions, deletions of up to eight bytes, or insertions
// in a valid body. Even rounds build up to 95 bytes, taken from the alphabet unless the round is a
// multiple of four, with a delimiter line in front when it is a multiple of three. Each body must
// either decode with all data inside it or throw EMultipartError.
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
        // A failed ASSERT inside ExpectInside only returns from that helper, so the loop checks
        // for it here to stop and name the round.
        if (HasFatalFailure()) FAIL() << "round " << round;
    }
}

namespace {
// What a reader fed in the given pieces makes of a body: each part's header
// fields and data, or the error.
std::string Streamed(std::string_view body, const std::vector<std::size_t>& cuts)
{
    std::string seen;
    try {
        TMultipartReader reader(kType);
        // The offset is where the part's data starts in the whole body. It is printed in the same
        // shape the whole-body decode builds below, so the two strings can be compared.
        reader.OnPart = [&](const TMultipartPart& part, std::uint64_t offset) {
            seen += "[" + part.Name + "|" + part.FileName + "|" + part.ContentType + "@" + std::to_string(offset) + "]";
        };
        reader.OnData = [&](std::string_view bytes) {
            EXPECT_FALSE(bytes.empty());
            seen.append(bytes);
        };
        reader.OnPartEnd = [&](std::uint64_t offset) { seen += "[end@" + std::to_string(offset) + "]"; };
        // Cuts are ascending offsets into the body. Each piece runs from the previous cut to this
        // one, the tail after the last cut is fed last, and Finish closes the input.
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            reader.Feed(body.substr(from, cut - from));
            from = cut;
        }
        reader.Feed(body.substr(from));
        reader.Finish();
    } catch (const EMultipartError& error) {
        return std::string("error: ") + error.what();  // whatever came before it counts for nothing
    }
    return seen;
}
}  // namespace

// However a body is cut into pieces (a delimiter, a part header, the "--"
// that closes, a line break split between reads), a stream decodes it as the
// whole body decodes.
TEST(MultipartStream, EveryCutDecodesAsTheWholeBody)
{
    // The first part's data holds lines that begin like a delimiter, a bare "--" and the boundary
    // text. Cuts through them check that the stream breaks parts where the whole decode does.
    const std::string browser = Body({{"Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                                       "Content-Type: text/plain",
                                       "line\r\n------Xy not yet\r\n--\r\n------XyZ"},  // data that nearly closes
                                      {"Content-Disposition: form-data; name=note", ""},
                                      {"", "headless"}});
    // Refused bodies are included. For them the expected text is the error, so a stream must fail
    // with the same message.
    const std::string bodies[] = {
        browser,
        "preamble\r\n" + browser + "epilogue ------XyZ\r\n",
        "------XyZ \t \r\n\r\npadded\r\n------XyZ--",  // padding on the boundary line, empty header
        "------XyZ\r\nX: y\r\n\r\n\r\n\r\n------XyZ--",
        browser.substr(0, browser.size() - 8),      // cut inside the data
        "------XyZ\r\nContent-Disposition: form-data",  // header never ends
        "------XyZ junk\r\n\r\nx\r\n------XyZ--",
        "------XyZ-",
        "------Xy",
        "",
    };
    for (const auto& body : bodies) {
        std::string whole;
        try {
            // Offsets come from where the data view sits in the body. A part whose data starts at
            // byte 40 and holds 5 bytes prints "@40]" and then "[end@45]".
            for (const auto& part : qbDecodeMultipart(kType, body))
                whole += "[" + part.Name + "|" + part.FileName + "|" + part.ContentType + "@" +
                         std::to_string(part.Data.data() - body.data()) + "]" + std::string(part.Data) + "[end@" +
                         std::to_string(part.Data.data() + part.Data.size() - body.data()) + "]";
        } catch (const EMultipartError& error) {
            whole = std::string("error: ") + error.what();
        }
        EXPECT_EQ(Streamed(body, {}), whole) << body;
        // Cuts at 0 and at the full size leave an empty first or last piece, which the reader must
        // take without a change in outcome.
        for (std::size_t cut = 0; cut <= body.size(); ++cut)
            ASSERT_EQ(Streamed(body, {cut}), whole) << "cut at " << cut << " of " << body;
        std::vector<std::size_t> bytes;  // one byte at a time
        // Cuts at every offset from 1 to size minus one, with the tail fed after them, give one
        // byte per Feed.
        for (std::size_t at = 1; at < body.size(); ++at) bytes.push_back(at);
        EXPECT_EQ(Streamed(body, bytes), whole) << body;
    }
}

// Here the reference is the same body streamed whole. Each round makes up to four single-byte
// substitutions or insertions, then cuts start within the first eight bytes and step one to twelve
// bytes apart.
TEST(MultipartStream, RandomBodiesInRandomPiecesDecodeAsWhole)
{
    std::mt19937 random(26);
    const std::string seed = Body({{"Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"", "12345"},
                                   {"Content-Disposition: form-data; name=x", "\r\n--"}});
    const std::string alphabet = "-\r\n\"; =XyZabc\0\xFF";
    for (int round = 0; round < 5000; ++round) {
        std::string body = seed;
        for (int e = 0, edits = int(random() % 5); e < edits && !body.empty(); ++e) {
            const std::size_t at = random() % body.size();
            if (random() % 2) body[at] = alphabet[random() % alphabet.size()];
            else body.insert(at, 1, alphabet[random() % alphabet.size()]);
        }
        std::vector<std::size_t> cuts;
        for (std::size_t at = random() % 8; at < body.size(); at += 1 + random() % 12) cuts.push_back(at);
        ASSERT_EQ(Streamed(body, cuts), Streamed(body, {})) << "round " << round;
    }
}

TEST(MultipartStream, APartHeaderIsBounded)
{
    // The padding alone is kMaxPartHeader bytes, so the header is longer than the limit whatever
    // the rest adds.
    const std::string header = "Content-Disposition: form-data; name=x; pad=" + std::string(kMaxPartHeader, 'p');
    EXPECT_EQ(Streamed("------XyZ\r\n" + header + "\r\n\r\nx\r\n------XyZ--", {}),
              "error: Part header too long");
    // This body never ends its header and is cut halfway through it, yet the error is still the
    // length, not an unfinished header.
    EXPECT_EQ(Streamed("------XyZ\r\n" + header, {header.size() / 2}), "error: Part header too long");
}
