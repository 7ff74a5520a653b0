/*
 * Tests the reply wire format and client message parsing: percent-encoding and decoding of
 * replies, the compact reply JSON, the one-pass encoder checked against JSON-then-encode,
 * case-insensitive member lookup with its integer rules and nesting limit, and number text.
 */
#include <gtest/gtest.h>

#include "ClientMessage.h"
#include "Reply.h"

// Letters, digits, !$'()*-.@_, the blank and the plus stay as they are. ~, % and line breaks are
// escaped, non-ASCII is escaped per UTF-8 byte, and the [&&&] marker travels as a plus.
TEST(EncodeReply, PlusAndBlankTravelAsThemselves)
{
    struct Case {
        std::string text;
        std::string wire;
    } cases[] = {
        {R"({"m":"ok"})", "%7B%22m%22%3A%22ok%22%7D"},
        {R"({"m":"update","o":"this.a=1+2;"})", "%7B%22m%22%3A%22update%22%2C%22o%22%3A%22this.a%3D1+2%3B%22%7D"},
        {"a b", "a b"},
        {"100%", "100%25"},
        {"~", "%7E"},
        {"\u4E2D", "%E4%B8%AD"},
        {"x[&&&]y", "x+y"},
        {"!$'()*-.@_Az09", "!$'()*-.@_Az09"},
        {"\r\n", "%0D%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbEncodeReply(c.text), c.wire) << c.text;
}

// The one-pass reply must be exactly the JSON text percent-encoded: every
// byte alone (those from 0x80 on are no UTF-8 alone, so the long way), the
// plus marker, escapes, characters of several bytes, broken UTF-8.
TEST(EncodedReply, SameAsTheJsonTextEncoded)
{
    std::vector<std::string> payloads = {"", "[&&&]", "a[&&&]b[&&[&&&]]", "[&&", "+ +", "\"\\\b\t\n\f\r\x01\x1f\x7f",
                                         "<p class=\"x\">\u4E2D\U0001F600</p>", "\xE4\xB8", "ok\xFF\xC3("};
    // All 256 single bytes, each between x and y, on top of the marker fragments, control
    // characters and broken sequences above.
    for (int c = 0; c < 256; ++c) payloads.push_back(std::string("x") + static_cast<char>(c) + "y");
    for (const auto& payload : payloads)
        for (std::uint64_t number : {0u, 7u})
            EXPECT_EQ(qbEncodedReply("update", payload, number), qbEncodeReply(qbReplyJson("update", payload, number)))
                << payload;
}

TEST(DecodeReply, PercentBytesAndPlusAsBlank)
{
    EXPECT_EQ(qbDecodeReply("%7B%22m%22%3A%22ok%22%7D"), R"({"m":"ok"})");
    // A plus decodes to a blank, while malformed escapes such as %zz and a trailing %4 stay as
    // text.
    EXPECT_EQ(qbDecodeReply("1+2 %E4%B8%AD%zz%4"), "1 2 \u4E2D%zz%4");
}

TEST(ReplyJson, CompactWithMThenO)
{
    // m comes first and o second. Quotes and newlines are escaped, non-ASCII is kept raw.
    EXPECT_EQ(qbReplyJson("html", "<p class=\"x\">\u4E2D\n</p>"), "{\"m\":\"html\",\"o\":\"<p class=\\\"x\\\">\u4E2D\\n</p>\"}");
}

TEST(ClientMessage, NamesIgnoreCaseAndMissingIsNull)
{
    // Names match whatever their case, and a repeated member keeps its last value (availheight 2).
    // Integer rounds halves to even and also reads numeric text. Text of a number gives its text,
    // null and missing give "". Exists is true for a null member.
    const auto message = TClientMessage::Parse(
        R"({"M":"event","I":12,"f":2.5,"g":3.5,"s":"42","t":"x","n":null,"b":true,"availheight":1,"availheight":2})");
    EXPECT_EQ(message.Text("m"), "event");
    EXPECT_EQ(message.Integer("i"), 12);
    EXPECT_EQ(message.Integer("f"), 2);  // halves to even
    EXPECT_EQ(message.Integer("g"), 4);
    EXPECT_EQ(message.Integer("s"), 42);
    EXPECT_EQ(message.Text("f"), "2.5");
    EXPECT_EQ(message.Text("i"), "12");
    EXPECT_EQ(message.Text("missing"), "");
    EXPECT_EQ(message.Text("n"), "");
    EXPECT_FALSE(message.Exists("missing"));
    EXPECT_TRUE(message.Exists("N"));
    EXPECT_EQ(message.Integer("availheight"), 2);
    // Integer throws on non-numeric text, null, a missing member and a boolean.
    for (const char* bad : {"t", "n", "missing", "b"}) EXPECT_THROW(message.Integer(bad), std::runtime_error) << bad;
}

TEST(ClientMessage, IntegerTextHoldsOneSignAtMost)
{
    // Integer text is at most one sign followed by digits, and leading zeros are allowed. Blanks,
    // a trailing letter and empty text are refused.
    const auto message = TClientMessage::Parse(
        R"({"plus":"+7","minus":"-7","zeros":"007","plusminus":"+-5","minusplus":"-+5","twoplus":"++5",)"
        R"("sign":"+","blank":" 5","tail":"5x","empty":""})");
    EXPECT_EQ(message.Integer("plus"), 7);
    EXPECT_EQ(message.Integer("minus"), -7);
    EXPECT_EQ(message.Integer("zeros"), 7);
    for (const char* bad : {"plusminus", "minusplus", "twoplus", "sign", "blank", "tail", "empty"})
        EXPECT_THROW(message.Integer(bad), std::runtime_error) << bad;
}

TEST(ClientMessage, NestingPastSixtyFourLevelsIsNoMessage)
{
    const auto nested = [](int arrays) {
        return R"({"m":"event","v":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {nested(63), true},  // the object and 63 arrays: 64 levels
        {nested(64), false},
        {nested(100000), false},
        {R"({"v":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", true},  // a text
    };
    for (const auto& c : cases) {
        const auto message = TClientMessage::Parse(c.text);
        // Parse itself does not throw; a bad message fails on its first read.
        if (c.valid) EXPECT_NO_THROW(message.Text("v")) << c.text.size();
        else EXPECT_THROW(message.Text("v"), std::runtime_error) << c.text.size();
    }
}

TEST(ClientMessage, InvalidTextRaisesOnFirstRead)
{
    // A top-level array and empty text count as invalid too.
    for (const char* text : {"{not json}", "[1]", ""}) {
        const auto message = TClientMessage::Parse(text);
        EXPECT_THROW(message.Text("m"), std::runtime_error) << text;
        EXPECT_THROW(message.Exists("m"), std::runtime_error) << text;
    }
}

TEST(NumberText, WholeNumbersWithoutFraction)
{
    EXPECT_EQ(qbNumberText(2880.0), "2880");
    EXPECT_EQ(qbNumberText(1707.5), "1707.5");
    // Whole values lose the fraction, and others keep full round-trip precision.
    EXPECT_EQ(qbNumberText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(qbNumberText(-3.0), "-3");
}
