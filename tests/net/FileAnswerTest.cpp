// The head of a file answer, byte for byte as it goes on the wire.
#include "net/FileAnswer.h"

#include <gtest/gtest.h>

#include <string>

TEST(FileAnswerHead, StatusTypeLengthCodingAndConnection)
{
    const TDocValidators validators{"Sun, 06 Nov 1994 08:49:37 GMT", "\"5-2f\"", 784111777};
    const std::string dates = "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nETag: \"5-2f\"\r\n";
    const struct {
        const char* What;
        unsigned Version;
        bool KeepAlive;
        bool NotModified;
        TFileAnswer Answer;
        std::string Head;
    } cases[] = {
        {"plain file, kept alive",
         11, true, false, {"text/plain", &validators, TContentCoding::Identity, false, "", 5},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + dates + "Content-Length: 5\r\n\r\n"},
        {"empty file",
         11, true, false, {"text/plain", &validators, TContentCoding::Identity, false, "", 0},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + dates + "Content-Length: 0\r\n\r\n"},
        {"gzip copy of a versioned resource, last request on the connection",
         11, false, false, {"application/javascript", &validators, TContentCoding::Gzip, true,
          "public, max-age=31536000, immutable", 1234},
         "HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\n" + dates +
             "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n"
             "Cache-Control: public, max-age=31536000, immutable\r\nContent-Length: 1234\r\nConnection: close\r\n\r\n"},
        {"br copy",
         11, true, false, {"text/css", &validators, TContentCoding::Br, true, "", 99},
         "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\n" + dates +
             "Content-Encoding: br\r\nVary: Accept-Encoding\r\nContent-Length: 99\r\n\r\n"},
        {"plain file that has copies: it still varies",
         11, true, false, {"text/css", &validators, TContentCoding::Identity, true, "", 4096},
         "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\n" + dates + "Vary: Accept-Encoding\r\nContent-Length: 4096\r\n\r\n"},
        {"not modified: no length",
         11, true, true, {"text/plain", &validators, TContentCoding::Identity, false, "", 5},
         "HTTP/1.1 304 Not Modified\r\nContent-Type: text/plain\r\n" + dates + "\r\n"},
        {"not modified, closing",
         11, false, true, {"text/css", &validators, TContentCoding::Gzip, true, "", 5},
         "HTTP/1.1 304 Not Modified\r\nContent-Type: text/css\r\n" + dates +
             "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\nConnection: close\r\n\r\n"},
        {"HTTP/1.0 kept alive says so",
         10, true, false, {"image/png", &validators, TContentCoding::Identity, false, "", 7},
         "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n" + dates + "Content-Length: 7\r\nConnection: keep-alive\r\n\r\n"},
        {"HTTP/1.0 closing says nothing",
         10, false, false, {"image/png", &validators, TContentCoding::Identity, false, "", 7},
         "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n" + dates + "Content-Length: 7\r\n\r\n"},
        {"a version without a name is answered as 1.1",
         12, true, false, {"image/png", &validators, TContentCoding::Identity, false, "", 7},
         "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + dates + "Content-Length: 7\r\n\r\n"},
    };
    TFileFields fields;
    fields.Text = "left over from an earlier answer";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        qbFileFields(c.Answer, fields);
        std::string text;
        for (const auto& piece : qbFileHead(c.Version, c.KeepAlive, c.NotModified, fields))
            text.append(static_cast<const char*>(piece.data()), piece.size());
        EXPECT_EQ(text, c.Head);
    }
}
