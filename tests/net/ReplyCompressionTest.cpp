// The core's answers go compressed as the client accepts, when they are
// large enough, and always decode to what the core wrote.
#include "net/ReplyCompression.h"

#include <gtest/gtest.h>

#include "Decompress.h"

#include <random>
#include <string>

namespace {

// A page as the core writes one: text that repeats a lot.
std::string Page(std::size_t size)
{
    std::string page;
    // Repetitive text compresses well; the cut to an exact size lets the small and edge pages sit
    // on either side of qbCompressFrom.
    for (int i = 0; page.size() < size; ++i) page += "Edit" + std::to_string(i) + "__caption: \"text " + std::to_string(i) + "\",\r\n";
    page.resize(size);
    return page;
}

std::string Noise(std::size_t size)
{
    // Fixed seed 7 gives the same bytes each run; random bytes do not shrink, so that case stays
    // uncompressed.
    std::mt19937 random(7);
    std::string noise(size, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    return noise;
}

TEST(ReplyCompression, LargeAnswersGoInACodingTheClientTakesAndDecodeToTheSame)
{
    using C = TContentCoding;
    struct TCase {
        const char* Name;
        std::string Body;
        THttpFields Request;
        THttpFields Answer;  // what the core set
        C Expected;
        bool Varies;  // whether the answer says it depends on Accept-Encoding
    };
    // small is one byte under qbCompressFrom and edge exactly at it, so the threshold is
    // inclusive.
    const std::string page = Page(20000), small = Page(qbCompressFrom - 1), edge = Page(qbCompressFrom);
    const TCase cases[] = {
        {"a browser over plain HTTP", page, {{"Accept-Encoding", "gzip, deflate"}}, {}, C::Gzip, true},
        {"a browser over HTTPS", page, {{"Accept-Encoding", "gzip, deflate, br"}}, {}, C::Br, true},
        {"gzip refused", page, {{"Accept-Encoding", "gzip;q=0, deflate"}}, {}, C::Identity, true},
        {"no Accept-Encoding", page, {}, {}, C::Identity, true},
        {"below the threshold", small, {{"Accept-Encoding", "gzip"}}, {}, C::Identity, false},
        {"at the threshold", edge, {{"Accept-Encoding", "gzip"}}, {}, C::Gzip, true},
        {"what does not shrink", Noise(20000), {{"Accept-Encoding", "gzip"}}, {}, C::Identity, true},
        {"already encoded by the core", page, {{"Accept-Encoding", "gzip"}}, {{"Content-Encoding", "br"}}, C::Identity, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string body = c.Body;
        THttpFields answer = c.Answer;
        EXPECT_EQ(qbCompressAnswer(c.Request, body, answer), c.Expected);
        // Vary appears whenever the answer was a candidate for compression, even if it stayed
        // identity (refused, no header, noise), but not when too small or already encoded by the
        // core.
        EXPECT_EQ(qbHeaderValue(answer, "Vary").has_value(), c.Varies);
        const auto encoding = qbHeaderValue(answer, "Content-Encoding");
        switch (c.Expected) {
        case C::Identity:
            EXPECT_EQ(body, c.Body);
            // Only the case where the core set br keeps a Content-Encoding, and identity leaves
            // the body byte for byte.
            EXPECT_EQ(encoding, c.Answer.empty() ? std::nullopt : std::optional<std::string_view>("br"));
            break;
        case C::Gzip:
            EXPECT_EQ(encoding, "gzip");
            // A compressed body must be smaller than the original and decode back to it.
            EXPECT_LT(body.size(), c.Body.size());
            EXPECT_EQ(Gunzip(body), c.Body);
            break;
        case C::Br:
            EXPECT_EQ(encoding, "br");
            EXPECT_LT(body.size(), c.Body.size());
            EXPECT_EQ(Unbrotli(body), c.Body);
            break;
        }
    }
}

}  // namespace
