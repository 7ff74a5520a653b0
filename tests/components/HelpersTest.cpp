// The shared helpers where they can go wrong: script strings, numbers and
// texts from the page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/QbWeb.h"

namespace {

TEST(Helpers, ScriptStringsAreAsciiJsonThatReadsBackAsTheText)
{
    struct Case {
        std::string text, literal;
    };
    for (const Case& c : {
             Case{"plain", R"("plain")"},
             Case{"a\"b\\c\n\t", R"("a\"b\\c\n\t")"},
             Case{"</script>", R"("\u003C/script\u003E")"},
             Case{"\"><img src=x onerror=alert(1)>", R"("\"\u003E\u003Cimg src=x onerror=alert(1)\u003E")"},
             Case{"a&b'c[!handle!]", R"("a\u0026b\u0027c\u005B!handle!]")"},
             Case{"\u4E2D\U0001F600\u2028", R"("\u4E2D\uD83D\uDE00\u2028")"},
             Case{std::string("\x01\x7F", 2), R"("\u0001\u007F")"},
         }) {
        EXPECT_EQ(qbw::Js(c.text), c.literal);
        EXPECT_EQ(nlohmann::json::parse(qbw::Js(c.text)).get<std::string>(), c.text);
    }
    // Invalid UTF-8 is dropped rather than breaking the fragment's JSON.
    EXPECT_EQ(qbw::Js("a\xFF" "b"), R"("ab")");
    EXPECT_EQ(qbw::Js("\xE4\xB8" "x\xC0\xAF\xED\xA0\x80" "y"), R"("xy")");  // cut, overlong, surrogate
}

TEST(Helpers, FragmentsReadBackAsTheirLines)
{
    const qbw::TLines lines{"<div id=\"x\">", "a\\b", "</script>", ""};
    EXPECT_EQ(nlohmann::json::parse(qbw::FragmentText(lines)).get<qbw::TLines>(), lines);
    EXPECT_EQ(qbw::FragmentText({}), "[]");
    // Controls, characters of several bytes and broken UTF-8 (dropped).
    const qbw::TLines odd{"\t\x01\x7F\r\n", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "x\xC0\xAFy\xE4\xB8", "\x80\xBFz"};
    EXPECT_EQ(nlohmann::json::parse(qbw::FragmentText(odd)).get<qbw::TLines>(),
              (qbw::TLines{"\t\x01\x7F\r\n", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "xy", "z"}));
}

TEST(Helpers, WholeNumbersOnly)
{
    EXPECT_EQ(qbw::ParseInt("42"), 42);
    EXPECT_EQ(qbw::ParseInt(" -7 "), -7);
    for (const char* bad : {"", " ", "4.2", "1e3", "0x10", "12a", "+", "99999999999999999999"})
        EXPECT_EQ(qbw::ParseInt(bad), std::nullopt) << bad;
}

TEST(Helpers, LimitCountsUtf16UnitsAndKeepsPairsWhole)
{
    EXPECT_EQ(qbw::Limit("abcdef", 0), "abcdef");
    EXPECT_EQ(qbw::Limit("abcdef", 4), "abcd");
    EXPECT_EQ(qbw::Limit("a\u4E2Db", 2), "a\u4E2D");
    EXPECT_EQ(qbw::Limit("a\U0001F600", 2), "a");
}

TEST(Helpers, AcceleratorMarksAreDropped)
{
    EXPECT_EQ(qbw::StripAccel("&File"), "File");
    EXPECT_EQ(qbw::StripAccel("R&&D"), "R&D");
    EXPECT_EQ(qbw::StripAccel("end&"), "end");
}

// The form a control's events go to: the page's own form is left for the
// page runtime to name, any other form (an embedded one, or another form
// owning a control placed on this page) is named by its handle, or the
// event would reach a form that cannot find the control.
TEST(Helpers, HandleArgumentNamesEveryFormButThePagesOwn)
{
    TForm page(nullptr), other(nullptr);
    auto* embedded = new TForm(&page);
    embedded->SetParent(&page);
    auto* onPage = new TButton(&page);
    onPage->SetParent(&page);
    auto* ownedByPageOnEmbedded = new TButton(&page);
    ownedByPageOnEmbedded->SetParent(embedded);
    auto* onEmbedded = new TButton(embedded);
    onEmbedded->SetParent(embedded);
    auto* foreign = new TButton(&other);
    foreign->SetParent(&page);
    auto* pageTimer = new TTimer(&page);
    auto* embeddedTimer = new TTimer(embedded);
    TButton ownerless(nullptr);
    const std::string embeddedHandle = "," + std::to_string(embedded->Handle());
    const struct {
        const char* what;
        const TComponent* component;
        std::string argument;
    } cases[] = {
        {"a control on the page's form", onPage, ""},
        {"a control of the page's form inside an embedded form", ownedByPageOnEmbedded, ""},
        {"a control of an embedded form", onEmbedded, embeddedHandle},
        {"a control of another form placed on the page", foreign, "," + std::to_string(other.Handle())},
        {"a timer of the page's form", pageTimer, ""},
        {"a timer of an embedded form", embeddedTimer, embeddedHandle},
        {"a control of no form", &ownerless, ",0"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbw::HandleArgument(*c.component), c.argument) << c.what;
    foreign->SetParent(nullptr);
}

}  // namespace
