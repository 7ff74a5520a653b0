// The text unit at its edges: what a client or a plug-in can send that the
// callers must not misread.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <quibo/TextCoding.h>

namespace {
using namespace std::string_literals;

TEST(TextCoding, HexDigitValue)
{
    struct Case {
        char32_t c;
        int value;
    } cases[] = {
        {U'0', 0}, {U'9', 9}, {U'a', 10}, {U'f', 15}, {U'A', 10}, {U'F', 15},
        {U'g', -1}, {U'G', -1}, {U'/', -1}, {U':', -1}, {U'@', -1}, {U'`', -1}, {U' ', -1}, {0, -1},
        {U'\uFF10', -1},  // a full-width digit is no hex digit
        {static_cast<char32_t>(static_cast<unsigned char>('\xB0')), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<unsigned>(c.c);
}

TEST(TextCoding, PercentDecodeVariants)
{
    const TPercentDecoding path{};
    const TPercentDecoding form{.PlusIsBlank = true};
    const TPercentDecoding page{.DropBadEscapes = true, .WideEscapes = true};
    const TPercentDecoding guarded{.RefuseSeparators = true};
    struct Case {
        std::string text;
        TPercentDecoding how;
        std::optional<std::string> decoded;
    } cases[] = {
        {"", path, ""},
        {"a%20b+c", path, "a b+c"},
        {"a%20b+c", form, "a b c"},
        {"%e4%B8%ad", path, "\u4E2D"},  // either letter case, bytes as they come
        {"%E9", path, "\xE9"},           // a lone byte stays a byte here
        {"%zz%4%", path, "%zz%4%"},      // bad and cut escapes kept as they are
        {"100%", form, "100%"},
        {"%%41", path, "%A"},
        {"%2541", path, "%41"},          // decoded once, not twice
        {"%00", path, "\0"s},
        {"%u0041", path, "%u0041"},      // wide escapes only where asked for
        // The page's escaping: code units, wide escapes, bad ones dropped.
        {"%E9", page, "\u00E9"},
        {"%u4E2D+%41", page, "\u4E2D+A"},
        {"%uD83D%uDE00", page, "\U0001F600"},
        {"a%uD83Db", page, "ab"},        // an unpaired surrogate goes
        {"a%zzb", page, "ab"},
        {"x%u5Fzz", page, "x"},
        {"%U5F20", page, "F20"},         // upper-case U is no wide escape
        {"end%4", page, "end"},
        {"end%", page, "end"},
        {"a\xFF" "b", page, "ab"},       // invalid UTF-8 in the text goes
        // A path may not gain a segment or a NUL from an escape.
        {"/a%2fb", guarded, std::nullopt},
        {"/a%5Cb", guarded, std::nullopt},
        {"/a%00", guarded, std::nullopt},
        {"/a\0b"s, guarded, std::nullopt},
        {"/a/b%20c", guarded, "/a/b c"},
        {"/%252f", guarded, "/%2f"},
        {"/%2", guarded, "/%2"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.text, c.how), c.decoded) << c.text;
}

TEST(TextCoding, PercentEncodeKeepsOnlyWhatItIsTold)
{
    const auto letters = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto nothing = [](unsigned char) { return false; };
    struct Case {
        std::string bytes;
        bool (*keep)(unsigned char);
        std::string encoded;
    } cases[] = {
        {"", letters, ""},
        {"ab 1", letters, "ab%20%31"},
        {"\u4E2D", letters, "%E4%B8%AD"},  // upper-case hex
        {"\0\xFF%"s, letters, "%00%FF%25"},
        {"a", nothing, "%61"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.bytes, c.keep), c.encoded) << c.bytes;
        EXPECT_EQ(PercentDecode(c.encoded), c.bytes) << c.encoded;
    }
}

TEST(TextCoding, DecodeUtf8Char)
{
    struct Case {
        std::string text;
        char32_t code;
        std::size_t length;  // 0: no character there
    } cases[] = {
        {"A", U'A', 1},
        {"\0"s, 0, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE4\xB8\xAD", 0x4E2D, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"", 0, 0},
        {"\x80", 0, 0},                // a continuation byte first
        {"\xC3", 0, 0},                // cut
        {"\xE4\xB8", 0, 0},            // cut
        {"\xE4\xB8x", 0, 0},           // broken
        {"\xC0\xAF", 0, 0},            // overlong '/'
        {"\xE0\x80\xAF", 0, 0},        // overlong '/'
        {"\xF0\x8F\xBF\xBF", 0, 0},    // overlong U+FFFF
        {"\xED\xA0\x80", 0, 0},        // a surrogate
        {"\xED\xBF\xBF", 0, 0},        // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},    // above U+10FFFF
        {"\xF8\x90\x80\x80", 0, 0},    // no five-byte forms
        {"\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        const TUtf8Char decoded = DecodeUtf8Char(c.text, 0);
        EXPECT_EQ(decoded.Length, c.length) << testing::PrintToString(c.text);
        if (c.length) {
            EXPECT_EQ(decoded.Code, c.code) << testing::PrintToString(c.text);
            std::string encoded;
            AppendUtf8(encoded, decoded.Code);
            EXPECT_EQ(encoded, c.text.substr(0, c.length));
        }
        EXPECT_EQ(IsValidUtf8(c.text), c.length == c.text.size()) << testing::PrintToString(c.text);
        // After and before runs of ASCII of every length, which are read a word at a time.
        for (std::size_t run = 1; run <= 17; ++run) {
            const std::string ascii(run, 'a');
            EXPECT_EQ(IsValidUtf8(ascii + c.text + ascii), c.length == c.text.size()) << run << testing::PrintToString(c.text);
        }
    }
    // Past the end, and in the middle of a text.
    EXPECT_EQ(DecodeUtf8Char("ab", 2).Length, 0u);
    EXPECT_EQ(DecodeUtf8Char("a\xC3\xA9", 1).Code, 0xE9u);
    EXPECT_FALSE(IsUtf8Continuation('\xC3'));
    EXPECT_TRUE(IsUtf8Continuation('\xA9'));
}

TEST(TextCoding, HtmlEscapeLeavesNoMarkup)
{
    struct Case {
        std::string text, html;
    } cases[] = {
        {"", ""},
        {"plain \u4E2D", "plain \u4E2D"},
        {"<a href=\"x\" title='y'>&amp;</a>",
         "&lt;a href=&#34;x&#34; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;"},
        {"\0\n"s, "\0\n"s},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.html) << c.text;
    EXPECT_EQ(HtmlEntity(U'"'), "&#34;");
    EXPECT_EQ(HtmlEntity(U'\u4E2D'), "");
}

TEST(TextCoding, ScriptEscapedStaysOneStringEvenInAScriptElement)
{
    const TScriptEscaping plain{};
    const TScriptEscaping ascii{.AsciiOnly = true, .AlsoEscape = "'&"};
    struct Case {
        std::string text;
        TScriptEscaping how;
        std::string escaped;
    } cases[] = {
        {"", plain, ""},
        {"a\"b\\c", plain, "a\\\"b\\\\c"},
        {"</script>", plain, "\\u003C/script>"},
        {"\b\f\n\r\t\x01\x1F\x7F"s, plain, "\\b\\f\\n\\r\\t\\u0001\\u001F\x7F"},
        {"\0"s, plain, "\\u0000"},
        {"\u4E2D\u2028\u2029", plain, "\u4E2D\\u2028\\u2029"},
        {"a\xFF" "b\xC0\xAF" "c\xED\xA0\x80" "d\xE4\xB8", plain, "abcd"},  // invalid UTF-8 dropped
        {"a'b&c>", ascii, "a\\u0027b\\u0026c>"},
        {"\u00E9\U0001F600", ascii, "\\u00E9\\uD83D\\uDE00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptEscaped(c.text, c.how), c.escaped) << testing::PrintToString(c.text);
        // As a JSON string it reads back as the text, less invalid UTF-8.
        if (IsValidUtf8(c.text)) {
            EXPECT_EQ(nlohmann::json::parse("\"" + c.escaped + "\"").get<std::string>(), c.text);
        }
    }
}

TEST(TextCoding, SameTextIgnoresAsciiCaseOnly)
{
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"", "", true},
        {"Content-Length", "content-length", true},
        {"ABC", "abd", false},
        {"abc", "abcd", false},
        {"a", "", false},
        {"\xC3\x89", "\xC3\xA9", false},  // É and é: no letter case beyond ASCII
        {"@[`{", "@[`{", true},
        {"@", "`", false},                // one bit apart, not letters
        {"[", "{", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(TextCoding, ParseWholeNumber)
{
    struct Case {
        std::string text;
        long long least, most;
        std::optional<long long> value;
    } cases[] = {
        {"0", LLONG_MIN, LLONG_MAX, 0},
        {"42", LLONG_MIN, LLONG_MAX, 42},
        {"+42", LLONG_MIN, LLONG_MAX, 42},
        {"-42", LLONG_MIN, LLONG_MAX, -42},
        {"007", LLONG_MIN, LLONG_MAX, 7},
        {"9223372036854775807", LLONG_MIN, LLONG_MAX, LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN, LLONG_MAX, LLONG_MIN},
        {"9223372036854775808", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"-9223372036854775809", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"99999999999999999999999", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"2147483647", INT_MIN, INT_MAX, INT_MAX},
        {"2147483648", INT_MIN, INT_MAX, std::nullopt},
        {"-2147483649", INT_MIN, INT_MAX, std::nullopt},
        {"0", 1, 10, std::nullopt},
        {"10", 1, 10, 10},
        {"", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"+", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"-", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"+-1", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"-+1", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"--1", LLONG_MIN, LLONG_MAX, std::nullopt},
        {" 1", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"1 ", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"1a", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"1.0", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"1e3", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"0x10", LLONG_MIN, LLONG_MAX, std::nullopt},
        {"\xD9\xA1", LLONG_MIN, LLONG_MAX, std::nullopt},  // an Arabic-Indic digit
        {"1\0"s, LLONG_MIN, LLONG_MAX, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(c.text, c.least, c.most), c.value) << c.text;
}
}  // namespace
