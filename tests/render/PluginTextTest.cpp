#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "ControlWalk.h"
#include "PluginText.h"

namespace {
// What a reader made of a fragment: its lines, or the words of its refusal.
using TOutcome = std::variant<std::vector<std::string>, std::string>;

template <typename F>
TOutcome Outcome(F read)
{
    try {
        return read();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// Fragments the dedicated reader takes on its own, fragments it leaves to
// the general reader, and fragments both must refuse with the same words.
const std::string Fragments[] = {
    "[]",
    " \t\r\n[ \"a\" ,\n\"b\" ]\r\n ",
    R"(["<el-input id=\"E1\">", "this.E1__txt=\"x\";"])",
    R"(["\"\\\/\b\f\n\r\t"])",
    R"(["\u0041\u00e9\u4E2D\ud83d\ude00", "plain"])",
    "[\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBF\"]",
    R"(["a\u0000b"])",
    R"(["a", 1, -0.5e2, true, false, null, {"k":[1,"x"]}, ["y"]])",
    "\xEF\xBB\xBF[\"after a byte-order mark\"]",
    "",
    "   ",
    "[",
    R"(["a")",
    R"(["a",])",
    R"([,"a"])",
    R"(["a""b"])",
    R"(["a"]x)",
    R"(["a"] ["b"])",
    R"({"a":"b"})",
    R"("a")",
    "['a']",
    "[\"a\x01\"]",
    "[\"line\nbreak\"]",
    R"(["\q"])",
    R"(["\u12"])",
    R"(["\u12g4"])",
    R"(["\ud800"])",
    R"(["\udc00"])",
    R"(["\ud800\u0041"])",
    R"(["\ud800x"])",
    "[\"\xC0\xAF\"]",
    "[\"\xED\xA0\x80\"]",
    "[\"\xF4\x90\x80\x80\"]",
    "[\"\xE2\x82\"]",
    "[\"\xE2\x82",
    "[\"\x80\"]",
    "[\"\xFF\"]",
    R"(["a"//c])",
    R"(["unterminated)",
};
}  // namespace

// The dedicated reader must mean exactly what the general one means: the
// same lines from every fragment, and the same refusal of every other.
TEST(FragmentLines, AgreeWithTheGeneralJsonReader)
{
    for (const auto& fragment : Fragments) {
        SCOPED_TRACE(fragment);
        const TOutcome expected = Outcome([&] { return qbFragmentLinesByDom(fragment); });
        EXPECT_EQ(Outcome([&] { return qbFragmentLines(fragment); }), expected);

        // Page sections take the same lines, or nothing at all.
        TPageSection section;
        section.Add("before");
        const TOutcome added = Outcome([&] {
            qbAddJsonLines(fragment, section, 2);
            return std::vector<std::string>{section.Text()};
        });
        if (const auto* lines = std::get_if<std::vector<std::string>>(&expected)) {
            std::string text = "before\r\n";
            for (const auto& line : *lines) text += "  " + line + "\r\n";
            EXPECT_EQ(added, TOutcome(std::vector<std::string>{text}));
        } else {
            EXPECT_EQ(added, expected);
            EXPECT_EQ(section.Text(), "before\r\n");
        }
    }
}

namespace {
class TCollect final : public TStringLineSink {
public:
    void Line(std::string_view line) override { Lines.emplace_back(line); }
    std::vector<std::string> Lines;
};
}  // namespace

// Update lines are plain strings: those never go near the general reader.
TEST(FragmentLines, PlainStringArraysAreReadWithoutTheGeneralReader)
{
    const struct {
        const char* Fragment;
        bool Alone;
    } cases[] = {
        {R"(["a", "b\"c", "\u00e9"])", true},
        {"[]", true},
        {R"(["a", 1])", false},
        {R"(["a", null])", false},
        {R"(["\ud800"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fragment);
        TCollect sink;
        EXPECT_EQ(qbReadStringLines(c.Fragment, sink), c.Alone);
        if (c.Alone) {
            EXPECT_EQ(sink.Lines, qbFragmentLinesByDom(c.Fragment));
        }
    }
}
