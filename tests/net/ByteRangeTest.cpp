// Which part of a file a Range header asks for, and whether If-Range lets it.
#include "net/ByteRange.h"

#include <gtest/gtest.h>

#include <string>

// A Part answer is produced only by a single well-formed range. Its last byte is clipped to the
// file: 990-5000 on 1000 bytes gives 990 to 999, length 10. A suffix -10 starts at 1000 - 10 =
// 990. Several ranges, or any syntax the parser rejects, fall back to Whole rather than an error.
// Unsatisfiable is kept for well-formed ranges that start at or past the end, an empty suffix, or
// an empty file.
TEST(ByteRange, OneRangeIsServedAndAnythingElseGetsTheWholeFile)
{
    using enum TRangeVerdict;
    // This yields "bytes=0-0,1-1,...,999-999": a thousand one-byte ranges that must still come
    // back as Whole.
    std::string thousand = "bytes=0-0";
    for (int i = 1; i < 1000; ++i)
        thousand += "," + std::to_string(i) + "-" + std::to_string(i);
    const struct {
        const char* What;
        std::string Range;
        std::uint64_t Size;
        TRangeChoice Want;
    } cases[] = {
        {"first bytes", "bytes=0-99", 1000, {Part, 0, 100}},
        {"from an offset to the end", "bytes=900-", 1000, {Part, 900, 100}},
        {"last byte past the end is clipped", "bytes=990-5000", 1000, {Part, 990, 10}},
        {"suffix", "bytes=-10", 1000, {Part, 990, 10}},
        {"suffix longer than the file", "bytes=-5000", 1000, {Part, 0, 1000}},
        {"unit and blanks as clients write them", "Bytes = 5-9 ", 1000, {Part, 5, 5}},
        {"empty list elements count for nothing", "bytes=, 5-9,", 1000, {Part, 5, 5}},
        {"huge last byte", "bytes=1-99999999999999999999999", 1000, {Part, 1, 999}},
        {"first byte at the end", "bytes=1000-", 1000, {Unsatisfiable}},
        {"huge first byte", "bytes=99999999999999999999999-", 1000, {Unsatisfiable}},
        {"empty suffix", "bytes=-0", 1000, {Unsatisfiable}},
        {"any range of an empty file", "bytes=0-", 0, {Unsatisfiable}},
        {"suffix of an empty file", "bytes=-5", 0, {Unsatisfiable}},
        {"two ranges", "bytes=0-9,20-29", 1000, {Whole}},
        {"overlapping ranges", "bytes=0-99,50-149", 1000, {Whole}},
        {"a thousand ranges", thousand, 1000, {Whole}},
        {"last before first", "bytes=10-5", 1000, {Whole}},
        {"another unit", "items=0-5", 1000, {Whole}},
        {"no dash", "bytes=5", 1000, {Whole}},
        {"signs and letters", "bytes=+5-9", 1000, {Whole}},
        {"no range at all", "bytes=", 1000, {Whole}},
        {"no unit", "0-5", 1000, {Whole}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto got = qbChooseRange(c.Range, c.Size);
        EXPECT_EQ(got.Verdict, c.Want.Verdict);
        // First and Length are compared only for Part, since the other verdicts carry no range.
        if (c.Want.Verdict == Part) {
            EXPECT_EQ(got.First, c.Want.First);
            EXPECT_EQ(got.Length, c.Want.Length);
        }
    }
}

// An empty If-Range sets no condition, so it holds. A strong tag must equal the ETag after blanks
// are trimmed, and a date must equal Last-Modified to the second. Anything unreadable fails.
TEST(ByteRange, IfRangeHoldsOnlyForTheFilesOwnValidators)
{
    const TDocValidators validators{"Sun, 06 Nov 1994 08:49:37 GMT", "\"5-2f\"", 784111777};
    const struct {
        const char* IfRange;
        bool Holds;
    } cases[] = {
        {"", true},
        {"\"5-2f\"", true},
        {" \"5-2f\" ", true},
        {"\"other\"", false},
        {"W/\"5-2f\"", false}, // a weak tag never lets a range through
        {"Sun, 06 Nov 1994 08:49:37 GMT", true},
        {"Sun, 06 Nov 1994 08:49:38 GMT", false},
        {"yesterday", false},
    };
    // The If-Range text is printed so a failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(qbIfRangeHolds(c.IfRange, validators), c.Holds) << c.IfRange;
}
