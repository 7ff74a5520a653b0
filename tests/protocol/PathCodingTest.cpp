/*
 * Table-driven tests for the path and page helpers: decoding request paths, escaping text, making
 * script string content, reading the shunt header, adding the default extension, building the
 * bootstrap page and rewriting long message names. Each test feeds fixed inputs and compares exact
 * outputs.
 */
#include <gtest/gtest.h>

#include "BootstrapPage.h"
#include "GetDocument.h"
#include "PathCoding.h"

// Only upper-case %7B, %7D and %22 are decoded. Lower-case forms and other escapes such as %20
// stay as they are.
TEST(DecodePath, OnlyUpperCaseBracesAndQuotes)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/%7B%22m%22:%22heart%22%7D", "/{\"m\":\"heart\"}"},
        {"/%7b%22m%22%7d", "/%7b\"m\"%7d"},
        {"/a%20b", "/a%20b"},
        {"%7B%7D%7B", "{}{"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qbDecodePath(c.in), c.out) << c.in;
}

// Every character but letters and digits is escaped, including -_.~ and the blank. Code units up
// to 0xFF become %XX, higher ones %uXXXX, and a character beyond 16 bits becomes its two
// surrogates.
TEST(Escape, PerUtf16CodeUnit)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a=1&b=2", "a%3D1%26b%3D2"},
        {"\u4E2D", "%u4E2D"},
        {"\u00E9", "%E9"},
        {"Az09", "Az09"},
        {"\U0001F600", "%uD83D%uDE00"},
        {"", ""},
        {"-_.~ ", "%2D%5F%2E%7E%20"},
        // What path decoding would turn back into the message's own syntax.
        {"\"{}/", "%u0022%u007B%u007D%2F"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbEscape(c.in), c.out) << c.in;
}

TEST(ScriptStringContent, CannotLeaveTheStringOrTheScript)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"demo.qb", "demo.qb"},
        {"a'b", "a\\u0027b"},
        {"</script><script>alert(1)</script>", "\\\\u003C/script\\u003E\\\\u003Cscript\\u003Ealert(1)\\\\u003C/script\\u003E"},
        {"x\"y", "x\\\\\\\"y"},
        {"x\\y", "x\\\\\\\\y"},
        {"a\nb", "a\\\\nb"},
        {"\u4E2D.qb", "\\u4E2D.qb"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbScriptStringContent(c.in), c.out) << c.in;
}

// The header name must match exactly, ignoring case. The value, trimmed of blanks, must be a whole
// 32-bit integer or it counts as 0. Among several matching lines the first wins, and no line gives
// 0.
TEST(ShuntValue, FirstLineOfTheNameWins)
{
    struct Case {
        THttpFields lines;
        int value;
    } cases[] = {
        {{{"Host", "x"}, {"shuntflag", "12"}}, 12},
        {{{"shuntflag", "7"}}, 7},
        {{{"Shuntflag", "12"}}, 12},  // the name in any letter case
        {{{"SHUNTFLAG", "  20005 "}}, 20005},  // blanks around the value
        {{{"Host", "x"}, {"ShuntFlag", "3"}, {"shuntflag", "4"}}, 3},
        {{{"shuntflag ", "12"}}, 0},
        {{{"shuntflagx", "12"}}, 0},
        {{{"shuntfla", "12"}}, 0},
        {{{"shuntflag", "abc"}}, 0},
        {{{"shuntflag", "12abc"}}, 0},
        {{{"shuntflag", "2147483647"}}, 2147483647},
        {{{"shuntflag", "2147483648"}}, 0},  // beyond 32 bits
        {{{"shuntflag", "-2147483649"}}, 0},
        {{{"shuntflag", "3"}, {"shuntflag", "4"}}, 3},
        {{{"shuntflag", "-5"}}, -5},
        {{}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(qbShuntValue(c.lines), c.value) << (c.lines.empty() ? "" : c.lines[0].Name);
}

// Per the table, a dot after the last backslash or colon counts as an extension, even one before a
// slash, so "a.b/c" is left alone. Any extension is kept, whatever its case.
TEST(DefaultExtension, AddedOnlyWithoutOne)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"shop", "shop.qb"},
        {"shop.QB", "shop.QB"},
        {"a.b/c", "a.b/c"},
        {"sub/shop", "sub/shop.qb"},
        {"a.b\\c", "a.b\\c.qb"},
        {"x.y:z", "x.y:z.qb"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbWithDefaultExtension(c.in), c.out) << c.in;
}

// The page holds its own members only; the page runtime it loads measures
// the browser, sends the init (again without the number when no server
// takes it) and writes the answer.
TEST(BootstrapPage, TenCrSeparatedLines)
{
    // The three placeholders, 6 characters in all, are replaced by the url (7 characters), the
    // params (5) and the shunt value "42" (2).
    const std::string page = qbBootstrapPage("demo.qb", "a%3D1", 42);
    // 233 characters with the language in, and three placeholders of 6
    // characters in all.
    EXPECT_EQ(page.size(), 233u - 6 + 7 + 5 + 2);
    // Nine carriage returns and no line feed make ten lines.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\r'), 9);
    EXPECT_EQ(page.find('\n'), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">\r<script src=\"[!runtime!]/quibo.js\" type=\"text/javascript\"></script>\r"),
              std::string::npos);
    EXPECT_NE(page.find("\r<script>qbinit('{\"m\":\"init\",\"url\":\"demo.qb\",\"params\":\"a%3D1\"}',42);</script>\r"),
              std::string::npos);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\r<html lang=\"zh-CN\">\r"));
    EXPECT_TRUE(page.ends_with("</script>\r</body>\r</html>"));
}

// Long names are rewritten only when "mode" is present, and only the first occurrence of each:
// mode, cid, component, method, value and class become m, i, c, t, v and s.
TEST(LongNames, FirstOccurrenceOfEachOnlyWhenModeIsThere)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"mode":"event","cid":5,"component":"Button1","method":"onclick","value":"1","class":"x"})",
         R"({"m":"event","i":5,"c":"Button1","t":"onclick","v":"1","s":"x"})"},
        {R"({"mode":"a","mode":"b","value":1,"value":2})", R"({"m":"a","mode":"b","v":1,"value":2})"},
        {R"({"m":"event","value":"1"})", R"({"m":"event","value":"1"})"},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        qbRewriteLongNames(path);
        EXPECT_EQ(path, c.out);
    }
}
