/*
 * Checks the helpers that keep a JSON object of named values in a control's Hint text. Writes go
 * through qbSetProp and qbSetCookie and reads through qbGetProp, qbGetProps, qb::Cookie and
 * qb::PageFact, so most tests set Hint, call one side and read the other back, including when Hint
 * holds something that is not an object. A parse of Hint is expected to be reused until Hint
 * changes by any route. Text merging, percent unescaping and the mapping of device numbers to
 * shift states are checked as plain input-output tables.
 */
#include <gtest/gtest.h>

#include <quibo/Forms.h>
#include <quibo/HintJson.h>
#include <quibo/Page.h>

#include "PropertyBag.h"
#include "ShiftState.h"

namespace {
// One row: the Hint before the write, the member name and text value written, and the exact Hint
// expected after.
struct SetCase {
    const char* hint;
    const char* name;
    const char* value;
    const char* after;
};

class SetProp : public ::testing::TestWithParam<SetCase> {};
}  // namespace

// A write always leaves compact JSON, and a member that already exists is removed and appended, so
// {"a":"1","b":"2"} becomes {"b":"2","a":"3"}. Hint text that is not a JSON object (plain text,
// broken braces, an array) is replaced by a new object. Names match case-sensitively, so writing
// "a" leaves "A" alone; quotes and line feeds come back escaped and non-ASCII text as raw UTF-8.
TEST_P(SetProp, WritesCompactBagWithMemberMovedToEnd)
{
    const auto& c = GetParam();
    TControl control(nullptr);
    control.SetHint(c.hint);
    qbSetProp(&control, c.name, c.value);
    EXPECT_EQ(control.Hint(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetProp,
    ::testing::Values(SetCase{"", "os", "1", R"({"os":"1"})"},
                      SetCase{R"({"a":"1","b":"2"})", "a", "3", R"({"b":"2","a":"3"})"},
                      SetCase{"hello", "x", "y", R"({"x":"y"})"},
                      SetCase{"{broken}", "x", "y", R"({"x":"y"})"},
                      SetCase{R"(["a","}"])", "x", "y", R"({"x":"y"})"},
                      SetCase{R"( { "n" : 5 , "A":null } )", "a", "q\"\n", R"({"n":5,"A":null,"a":"q\"\n"})"},
                      SetCase{R"({"t":"é中"})", "u", "ü", R"({"t":"é中","u":"ü"})"}));

// Every value comes back as text: strings without their quotes, and numbers, booleans and nested
// objects as compact JSON. Null, a missing member, a name in another case and any read from Hint
// that is not JSON all give the empty string.
TEST(GetProp, ReadsMembersAsTextExactCase)
{
    TControl control(nullptr);
    control.SetHint(R"({"height":"300","n":5,"z":null,"o":{"k":1},"b":true})");
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"height", "300"}, {"Height", ""}, {"n", "5"}, {"z", ""}, {"o", R"({"k":1})"}, {"b", "true"}, {"missing", ""}};
    for (const auto& c : cases) EXPECT_EQ(qbGetProp(&control, c.name), c.text) << c.name;

    control.SetHint("not json");
    EXPECT_EQ(qbGetProp(&control, "height"), "");
}

// qbGetProps returns an object in every case, empty unless Hint is exactly an object's text with
// no blanks around it. Lookups through qbJsonMember are expected to ignore case, unlike qbGetProp,
// which is why "head" finds the member written as "Head".
TEST(GetProps, WholeObjectOnlyForExactObjectText)
{
    TControl control(nullptr);
    struct Case {
        const char* hint;
        bool empty;
    } cases[] = {
        {R"({"head":["<x>"]})", false},
        {R"( {"head":[]})", true},   // a blank before the brace
        {R"({"head":[]} )", true},   // and after it
        {"{garbage}", true},
        {"", true},
        {"[1]", true},
    };
    for (const auto& c : cases) {
        control.SetHint(c.hint);
        const TJson bag = qbGetProps(&control);
        EXPECT_TRUE(bag.is_object()) << c.hint;
        EXPECT_EQ(bag.empty(), c.empty) << c.hint;
    }
    control.SetHint(R"({"Head":["a","b"]})");
    const TJson bag = qbGetProps(&control);
    const TJson* head = qbJsonMember(bag, "head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ((*head)[1], "b");
    EXPECT_EQ(qbJsonMember(bag, "height"), nullptr);
}

// The bag is parsed once per Hint text; every way of changing Hint is seen
// by the next read, from the server's side and from the app's.
TEST(ParsedBag, KeptUntilHintChangesThenReadAfresh)
{
    TForm form(nullptr);
    form.SetHint(R"({"a":"1","_cookies":{"k":"v"}})");
    // qb::HintJson returns a handle to the parse; comparing handles shows whether the same parse
    // was reused, so reads through qbGetProp and qb::Cookie must leave it unchanged.
    const auto parsed = qb::HintJson(form);
    EXPECT_EQ(qb::HintJson(form), parsed);
    EXPECT_EQ(qbGetProp(&form, "a"), "1");
    EXPECT_EQ(qb::Cookie(&form, "k"), "v");
    EXPECT_EQ(qb::HintJson(form), parsed);

    // A server write keeps the parse of what it wrote.
    qbSetProp(&form, "a", "2");
    // The write moved "a" to the end, and the new handle must equal a fresh parse of the written
    // text, so the write replaced the kept parse instead of leaving a stale one.
    EXPECT_EQ(form.Hint(), R"({"_cookies":{"k":"v"},"a":"2"})");
    const auto written = qb::HintJson(form);
    EXPECT_NE(written, parsed);
    EXPECT_EQ(*written, TJson::parse(form.Hint()));
    EXPECT_EQ(qb::PageFact(&form, "a"), "2");

    // Cookies live under the "_cookies" member, so a cookie write is seen both through qb::Cookie
    // and as a plain member of the bag.
    ASSERT_EQ(qbSetCookie(&form, "k", "w"), TCookieWrite::Stored);
    EXPECT_EQ(qb::Cookie(&form, "k"), "w");
    EXPECT_EQ(qbGetProps(&form)["_cookies"]["k"], "w");

    // App code sets Hint itself.
    form.SetHint(R"({"a":"3"})");
    EXPECT_EQ(qbGetProp(&form, "a"), "3");
    EXPECT_EQ(qb::PageFact(&form, "a"), "3");
    // Hint set directly by app code carries no "_cookies" member, so the cookie written above is
    // gone.
    EXPECT_EQ(qb::Cookie(&form, "k"), "");
    form.SetHint("not json");
    EXPECT_EQ(qbGetProp(&form, "a"), "");
    EXPECT_TRUE(qbGetProps(&form).empty());
    form.SetHint(R"({"a":"4"})");
    EXPECT_EQ(qbGetProps(&form)["a"], "4");
}

TEST(SetCookie, LimitsRefuseAndLeaveTheBagAsItWas)
{
    TControl control(nullptr);
    // A value of qbMaxCookieBytes bytes is refused as TooLarge and leaves Hint empty; one byte
    // less is stored.
    const std::string atLimit(qbMaxCookieBytes - 1, 'v');
    EXPECT_EQ(qbSetCookie(&control, "n", atLimit + "v"), TCookieWrite::TooLarge);
    EXPECT_EQ(control.Hint(), "");
    EXPECT_EQ(qbSetCookie(&control, "n", atLimit), TCookieWrite::Stored);

    // "n" is already stored, so this loop brings the count to exactly qbMaxCookies; a new name is
    // then TooMany, while overwriting an existing name such as "c7" is still Stored and does not
    // grow the count.
    for (std::size_t i = 1; i < qbMaxCookies; ++i)
        ASSERT_EQ(qbSetCookie(&control, "c" + std::to_string(i), "1"), TCookieWrite::Stored) << i;
    EXPECT_EQ(qbSetCookie(&control, "one more", "1"), TCookieWrite::TooMany);
    EXPECT_EQ(qbSetCookie(&control, "c7", "2"), TCookieWrite::Stored);
    EXPECT_EQ(qbGetProps(&control)["_cookies"].size(), qbMaxCookies);

    // Six bytes a character once written: the bag fills before the count does.
    control.SetHint(R"({"app":")" + std::string(qbMaxBagBytes - 4096, 'a') + R"("})");
    const std::string big = control.Hint();
    EXPECT_EQ(qbSetCookie(&control, "w", std::string(1000, '\x01')), TCookieWrite::BagFull);
    EXPECT_EQ(control.Hint(), big);
    EXPECT_EQ(qbSetCookie(&control, "w", std::string(500, '\x01')), TCookieWrite::Stored);
    EXPECT_LE(control.Hint().size(), qbMaxBagBytes);
}

// The cases set the rule: both texts are trimmed, "{}" on either side yields the other, a second
// text not starting with a brace leaves the first as it is, and otherwise the first loses its last
// character, a comma follows, then the second without its opening brace. So "hello world" loses
// its "d", and a first text of only blanks becomes a lone comma.
TEST(MergeProps, JoinsFilledTextsWithoutParsing)
{
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    } cases[] = {
        {"{}", R"({"m":"init"})", R"({"m":"init"})"},
        {R"({"a":"x"})", R"({"m":"init","class":"demo"})", R"({"a":"x","m":"init","class":"demo"})"},
        {R"(  {"a":"x"}  )", "\n{\"m\":\"i\"}\n", R"({"a":"x","m":"i"})"},
        {R"({"a":"x"})", "{}", R"({"a":"x"})"},
        {"", "", ""},
        {"abc", "def", "abc"},
        {"hello world", R"({"m":"init"})", R"(hello worl,"m":"init"})"},  // plain text: not JSON any more
        {"{\"a\":\"é\"}", "{\"b\":\"中\"}", "{\"a\":\"é\",\"b\":\"中\"}"},
        {"{\"a\":1}中", R"({"b":2})", R"({"a":1},"b":2})"},  // the last character, not the last byte, goes
        {"        ", R"({"m":"init"})", R"(,"m":"init"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbMergeProps(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

// %XX decodes one byte and %uXXXX (lower-case u only) one UTF-16 unit, and a surrogate pair such
// as %uD83D%uDE00 joins into one character. A lone byte above 0x7F like %E9 becomes the character
// with that code, é. A malformed or cut-off escape is dropped with the characters it took, and
// output is not decoded again, so %25u0041 yields %u0041.
TEST(Unescape, UndoesByteAndWideEscapes)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"name%3D%u5F20", "name=\u5F20"},
        {"a%zz", "a"},
        {"x%u5F", "x"},
        {"x%u5Fzz", "x"},
        {"%E9", "\u00E9"},
        {"a%3D1%26b%3D2", "a=1&b=2"},
        {"%uD83D%uDE00", "\U0001F600"},
        {"%U5F20", "F20"},  // upper-case U is no wide escape: "U5" is a bad pair
        {"end%", "end"},
        {"end%4", "end"},
        {"plain", "plain"},
        {"", ""},
        {"%25u0041", "%u0041"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbUnescape(c.in), c.out) << c.in;
}

// Device numbers 0 to 4 select Shift, Alt, Ctrl, Left and Right; any other number, negative
// included, falls back to Shift.
TEST(OsToShift, DeviceNumbersMapToShiftStates)
{
    struct Case {
        int os;
        TShiftState shift;
    } cases[] = {{0, {ssShift}}, {1, {ssAlt}}, {2, {ssCtrl}}, {3, {ssLeft}}, {4, {ssRight}}, {5, {ssShift}}, {-1, {ssShift}}};
    for (const auto& c : cases) EXPECT_EQ(qbOsToShift(c.os), c.shift) << c.os;
}
