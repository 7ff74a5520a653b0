// The head of a file answer, byte for byte as it goes on the wire.
#include "net/FileAnswer.h"

#include <gtest/gtest.h>

#include <string>

// The expected heads fix the field order: Content-Type, Last-Modified, ETag, Content-Encoding,
// Vary, Accept-Ranges, Cache-Control, Content-Range, Content-Length, Connection. A field is simply
// absent when it does not apply, and every head ends with an empty line.
TEST(FileAnswerHead, StatusTypeLengthCodingAndConnection)
{
    const TDocValidators validators{"Sun, 06 Nov 1994 08:49:37 GMT", "\"5-2f\"", 784111777};
    const std::string dates = "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nETag: \"5-2f\"\r\n";
    // Only Identity answers carry Accept-Ranges. A gzip or br copy never offers ranges.
    const std::string ranges = "Accept-Ranges: bytes\r\n"; // the plain file's alone
    const struct {
        const char* What;
        unsigned Version;
        bool KeepAlive;
        TFileStatus Status;
        // The answer fields are read as type, validators, coding, whether coded copies exist,
        // Cache-Control text, and size. The copies flag alone brings in Vary, even for the plain
        // file. An empty Cache-Control leaves the field out.
        TFileAnswer Answer;
        std::string Head;
        // Part defaults to empty. Whole and NotModified answers ignore any part they are given.
        std::string Part = {};
    } cases[] = {
        {"plain file, kept alive",
         11, true, TFileStatus::Whole, {"text/plain", &validators, TContentCoding::Identity, false, "", 5},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + dates + ranges + "Content-Length: 5\r\n\r\n"},
        {"empty file",
         11, true, TFileStatus::Whole, {"text/plain", &validators, TContentCoding::Identity, false, "", 0},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + dates + ranges + "Content-Length: 0\r\n\r\n"},
        {"gzip copy of a versioned resource, last request on the connection",
         11, false, TFileStatus::Whole, {"application/javascript", &validators, TContentCoding::Gzip, true,
          "public, max-age=31536000, immutable", 1234},
         "HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\n" + dates +
             "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n"
             "Cache-Control: public, max-age=31536000, immutable\r\nContent-Length: 1234\r\nConnection: close\r\n\r\n"},
        {"br copy",
         11, true, TFileStatus::Whole, {"text/css", &validators, TContentCoding::Br, true, "", 99},
         "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\n" + dates +
             "Content-Encoding: br\r\nVary: Accept-Encoding\r\nContent-Length: 99\r\n\r\n"},
        {"plain file that has copies: it still varies",
         11, true, TFileStatus::Whole, {"text/css", &validators, TContentCoding::Identity, true, "", 4096},
         "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\n" + dates + "Vary: Accept-Encoding\r\n" + ranges + "Content-Length: 4096\r\n\r\n"},
        {"not modified: no length",
         11, true, TFileStatus::NotModified, {"text/plain", &validators, TContentCoding::Identity, false, "", 5},
         "HTTP/1.1 304 Not Modified\r\nContent-Type: text/plain\r\n" + dates + ranges + "\r\n"},
        {"not modified, closing",
         11, false, TFileStatus::NotModified, {"text/css", &validators, TContentCoding::Gzip, true, "", 5},
         "HTTP/1.1 304 Not Modified\r\nContent-Type: text/css\r\n" + dates +
             "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\nConnection: close\r\n\r\n"},
        {"a part: its own range and length stand in for the file's",
         11, true, TFileStatus::Part, {"text/plain", &validators, TContentCoding::Identity, false, "", 5000},
         "HTTP/1.1 206 Partial Content\r\nContent-Type: text/plain\r\n" + dates + ranges +
             "Content-Range: bytes 100-199/5000\r\nContent-Length: 100\r\n\r\n",
         qbPartFields(100, 100, 5000)},
        {"part fields are left out of a whole answer",
         11, true, TFileStatus::Whole, {"text/plain", &validators, TContentCoding::Identity, false, "", 5},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + dates + ranges + "Content-Length: 5\r\n\r\n",
         qbPartFields(0, 1, 5)},
        {"HTTP/1.0 kept alive says so",
         10, true, TFileStatus::Whole, {"image/png", &validators, TContentCoding::Identity, false, "", 7},
         "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n" + dates + ranges + "Content-Length: 7\r\nConnection: keep-alive\r\n\r\n"},
        {"HTTP/1.0 closing says nothing",
         10, false, TFileStatus::Whole, {"image/png", &validators, TContentCoding::Identity, false, "", 7},
         "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n" + dates + ranges + "Content-Length: 7\r\n\r\n"},
        {"a version without a name is answered as 1.1",
         12, true, TFileStatus::Whole, {"image/png", &validators, TContentCoding::Identity, false, "", 7},
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + dates + ranges + "Content-Length: 7\r\n\r\n"},
    };
    // One fields object is reused and starts with stale text, so qbFileFields must replace what an
    // earlier answer left, not add to it.
    TFileFields fields;
    fields.Text = "left over from an earlier answer";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        qbFileFields(c.Answer, fields);
        std::string text;
        // The head comes back as separate pieces; they are joined so the whole wire text can be
        // compared at once.
        for (const auto& piece : qbFileHead(c.Version, c.KeepAlive, c.Status, fields, c.Part))
            text.append(static_cast<const char*>(piece.data()), piece.size());
        // In the 206 case, qbPartFields(100, 100, 5000) gives Content-Range 100-199/5000, the last
        // byte being 100 + 100 - 1, and Content-Length 100 instead of the file's 5000. For 304
        // there is no length at all. Connection appears only where it differs from the version's
        // default, and version 12 is answered as 1.1.
        EXPECT_EQ(text, c.Head);
    }
}
