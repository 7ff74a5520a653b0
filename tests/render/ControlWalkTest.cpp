/*
 * Tests the walk that turns controls and menus into page text. qbControlToHtml and qbMenuToHtml
 * write three page sections: body lines, data lines and mounted lines. qbAddJsonLines turns a
 * plug-in's JSON-array fragment into indented lines, qbIsWinControlKind classifies a control by
 * its ancestor class names, and qbNameControls gives unnamed components designer-style names. The
 * fixture's Make builds a component with owner, parent, name and caption. The expected texts show
 * a container's children nested between its head and tail, while data and mounted lines come out
 * after the children, in post-order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ControlNames.h"
#include "ControlWalk.h"
#include "RenderFixture.h"

namespace {
struct TLinesCase {
    const char* Fragment;
    std::size_t Indent;
    // A refused fragment must throw and leave the section as it was.
    std::optional<std::string> Added;  // nullopt: the fragment is refused
};

// The three sections a control walk writes into.
struct TWalk {
    // Each walk call appends to these sections, so several calls on one TWalk accumulate their
    // lines in call order.
    TPageSection Body, Data, Mounted;
    void Control(TControl* control) { qbControlToHtml(control, Body, Data, Mounted); }
    void Menu(TComponent* menu) { qbMenuToHtml(menu, Body, Data, Mounted); }
};
}  // namespace

TEST(AddJsonLines, IndentsEachElementOrRefusesTheWholeFragment)
{
    const TLinesCase cases[] = {
        {R"(["<b>a</b>", "  b"])", 8, "        <b>a</b>\r\n          b\r\n"},
        {R"([])", 24, ""},
        {R"(["x"])", 0, "x\r\n"},
        {R"(["\u00e9\t"])", 4, "    \xC3\xA9\t\r\n"},
        // Elements that are not strings: null is an empty line, anything else its compact JSON.
        {R"([7, null, true, {"b":1,"a":[2]}])", 4, "    7\r\n    \r\n    true\r\n    {\"b\":1,\"a\":[2]}\r\n"},
        {"", 8, std::nullopt},
        {"<div>", 8, std::nullopt},
        {R"(["a", "b")", 8, std::nullopt},
        {R"(["a"] ["b"])", 8, std::nullopt},
        {R"({"a":"b"})", 8, std::nullopt},
        {R"("a")", 8, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fragment);
        TPageSection section;
        // A line added beforehand shows that a refused fragment adds nothing: the whole fragment
        // is checked before any line is written.
        section.Add("before");
        if (c.Added) {
            qbAddJsonLines(c.Fragment, section, c.Indent);
            EXPECT_EQ(section.Text(), "before\r\n" + *c.Added);
        } else {
            EXPECT_ANY_THROW(qbAddJsonLines(c.Fragment, section, c.Indent));
            EXPECT_EQ(section.Text(), "before\r\n");
            // Count stays 1, so not even an empty line was added before the throw.
            EXPECT_EQ(section.Count(), 1u);
        }
    }
}

namespace {
class TBox : public TWinControl {
    QB_CLASS(TBox, TWinControl)
    using TWinControl::TWinControl;
};
class TDeepBox : public TBox {
    QB_CLASS(TDeepBox, TBox)
    using TBox::TBox;
};
class TDot : public TGraphicControl {
    QB_CLASS(TDot, TGraphicControl)
    using TGraphicControl::TGraphicControl;
};
}  // namespace

// The check starts at the parent class and climbs by name. TButton passes through TButtonControl,
// and TDeepBox passes through TBox to TWinControl. A bare TWinControl fails, because its own class
// is not looked at.
TEST(IsWinControlKind, FollowsTheAncestorNamesFromTheParentClassOn)
{
    TForm form(nullptr);
    const std::pair<TControl*, bool> cases[] = {
        {new TButton(&form), true},  // through TButtonControl
        {new TPanel(&form), true},
        {new TDeepBox(&form), true},
        {new TForm2(&form), true},
        {new TLabel(&form), false},
        {new TDot(&form), false},
        {new TControl(&form), false},
        // The own class is not looked at: a bare TWinControl's parent is TControl.
        {new TWinControl(&form), false},
        {new TGraphicControl(&form), false},
    };
    for (const auto& [control, expected] : cases) {
        // The class name labels a failing case, since the cases carry no name of their own.
        SCOPED_TRACE(control->ClassName());
        EXPECT_EQ(qbIsWinControlKind(control), expected);
    }
}

using ControlWalk = RenderTest;

TEST_F(ControlWalk, NestsHeadsAndTailsAndGivesDataAndMountedInPostOrder)
{
    TForm form(nullptr);
    // Make's arguments are owner, parent, name and caption; all four controls are owned by the
    // form but nested through their parents.
    auto* outer = Make<TPanel>(&form, &form, "Outer", "o");
    auto* inner = Make<TPanel>(&form, outer, "Inner", "i");
    Make<TButton>(&form, inner, "Button1", "b");
    Make<TLabel>(&form, outer, "Label1", "l");

    TWalk walk;
    walk.Control(outer);

    // The label gives one body line holding its own close tag, with no tail comment, while each
    // container's tail comes after its children.
    EXPECT_EQ(walk.Body.Text(),
              "<div id=\"Outer\">\r\n"
              "<div id=\"Inner\">\r\n"
              "<div id=\"Button1\">\r\n"
              "</div><!-- Button1 -->\r\n"
              "</div><!-- Inner -->\r\n"
              "<span id=\"Label1\"></span>\r\n"
              "</div><!-- Outer -->\r\n");
    // The data order Button1, Inner, Label1, Outer is post-order: a container's line follows those
    // of all its children.
    EXPECT_EQ(walk.Data.Text(),
              "Button1__caption: \"b\",\r\n"
              "Inner__caption: \"i\",\r\n"
              "Label1__caption: \"l\",\r\n"
              "Outer__caption: \"o\",\r\n");
    // The label gives no mounted line, so its plug-in has none to add.
    EXPECT_EQ(walk.Mounted.Text(),
              "// mounted Button1\r\n"
              "// mounted Inner\r\n"
              "// mounted Outer\r\n");
}

// TEcho's head is the text it was made with, here not JSON, so that child's fragment throws inside
// the panel's child loop.
TEST_F(ControlWalk, BadFragmentAmongChildrenEndsOnlyTheChildLoop)
{
    TForm form(nullptr);
    auto* panel = Make<TPanel>(&form, &form, "Panel1", "p");
    Make<TButton>(&form, panel, "Button1", "1");
    Make<TEcho>(&form, panel, "Echo1", "<p>not json");
    Make<TButton>(&form, panel, "Button2", "2");

    TWalk walk;
    // The throw is caught in the panel's child loop. Echo1 and the later Button2 are dropped, but
    // Button1 and the panel's own tail, data and mounted lines remain.
    ASSERT_NO_THROW(walk.Control(panel));

    EXPECT_EQ(walk.Body.Text(),
              "<div id=\"Panel1\">\r\n"
              "<div id=\"Button1\">\r\n"
              "</div><!-- Button1 -->\r\n"
              "</div><!-- Panel1 -->\r\n");
    EXPECT_EQ(walk.Data.Text(),
              "Button1__caption: \"1\",\r\n"
              "Panel1__caption: \"p\",\r\n");
    EXPECT_EQ(walk.Mounted.Text(),
              "// mounted Button1\r\n"
              "// mounted Panel1\r\n");
}

// With no container around it, the fragment's error goes to the caller.
TEST_F(ControlWalk, BadFragmentAtTheTopReachesTheCaller)
{
    TForm form(nullptr);
    TWalk walk;
    // An empty fragment is refused just as an unclosed array is.
    EXPECT_ANY_THROW(walk.Control(Make<TEcho>(&form, &form, "Echo1", "")));
    EXPECT_ANY_THROW(walk.Control(Make<TEcho>(&form, &form, "Echo2", "[\"a\"")));
    // Neither failing call left a line in any of the three sections.
    EXPECT_EQ(walk.Body.Count() + walk.Data.Count() + walk.Mounted.Count(), 0u);
}

// The echo plug-in exports only qbGetHead: the missing exports add nothing,
// and a container whose head adds nothing still has its children walked.
TEST_F(ControlWalk, MissingExportsAddNothingAndChildrenAreStillWalked)
{
    TForm form(nullptr);
    // The "[]" head adds no line, and with no tail, data or mounted export the box itself leaves
    // no trace at all.
    auto* box = Make<TEchoBox>(&form, &form, "Box", "[]");
    Make<TButton>(&form, box, "Button1", "b");
    auto* echo = Make<TEcho>(&form, &form, "Echo1", "[\"<hr>\"]");

    TWalk walk;
    walk.Control(box);
    walk.Control(echo);

    // Only the child's lines and Echo1's single "<hr>" line from its head appear.
    EXPECT_EQ(walk.Body.Text(),
              "<div id=\"Button1\">\r\n"
              "</div><!-- Button1 -->\r\n"
              "<hr>\r\n");
    EXPECT_EQ(walk.Data.Text(), "Button1__caption: \"b\",\r\n");
    EXPECT_EQ(walk.Mounted.Text(), "// mounted Button1\r\n");
}

TEST_F(ControlWalk, ClassWithoutPluginIsLeftOutWithItsSubtree)
{
    TForm form(nullptr);
    // The orphan box has no plug-in, so neither it nor its Button1 is written.
    auto* orphan = Make<TOrphanBox>(&form, &form, "Orphan", "o");
    Make<TButton>(&form, orphan, "Button1", "b");

    TWalk walk;
    walk.Control(orphan);

    EXPECT_EQ(walk.Body.Count() + walk.Data.Count() + walk.Mounted.Count(), 0u);
}

// qbtform.so serves every TForm* class in the control walk, but the menu
// walk looks a plug-in up by the exact file name only.
TEST_F(ControlWalk, FormClassesFallBackToTheFormPluginInTheControlWalkOnly)
{
    TForm form(nullptr);
    auto* embedded = Make<TForm2>(&form, &form, "Form2", "e");
    Make<TButton>(&form, embedded, "Button1", "b");

    TWalk walk;
    // The control walk falls back to the form plug-in for TForm2, so it gets a head, a tail and a
    // caption data line like a panel.
    walk.Control(embedded);
    EXPECT_EQ(walk.Body.Text(),
              "<div id=\"Form2\">\r\n"
              "<div id=\"Button1\">\r\n"
              "</div><!-- Button1 -->\r\n"
              "</div><!-- Form2 -->\r\n");
    EXPECT_EQ(walk.Data.Text(),
              "Button1__caption: \"b\",\r\n"
              "Form2__caption: \"e\",\r\n");

    TWalk menuWalk;
    // The menu walk looks up a plug-in named after TForm2 only, finds none and writes nothing.
    menuWalk.Menu(embedded);
    EXPECT_EQ(menuWalk.Body.Count() + menuWalk.Data.Count() + menuWalk.Mounted.Count(), 0u);
}

TEST_F(ControlWalk, MenuGivesHeadTailAndDataButNoMountedLines)
{
    TForm form(nullptr);
    // A menu is made with no parent; only its owner ties it to the form.
    auto* menu = Make<TMainMenu>(&form, nullptr, "MainMenu1");

    TWalk walk;
    walk.Menu(menu);

    EXPECT_EQ(walk.Body.Text(),
              "<div id=\"MainMenu1\">\r\n"
              "</div><!-- MainMenu1 -->\r\n");
    EXPECT_EQ(walk.Data.Text(), "MainMenu1__caption: \"\",\r\n");
    // The menu walk writes no mounted lines even though the plug-in writes head, tail and data.
    EXPECT_EQ(walk.Mounted.Count(), 0u);
}

// Names as a designer gives them: unique in the whole form without regard to
// case, for components it owns and controls placed on it by anyone.
TEST(NameControls, UnnamedComponentsGetTheDesignersNamesAndBadNamesAreReported)
{
    // The form already has a name, so it is left alone.
    TForm form(nullptr);
    form.SetName("Form1");
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* taken = new TButton(&form);
    // This lowercase name blocks "Button1" as well, since names are compared without regard to
    // case.
    taken->SetName("button1");
    taken->SetParent(panel);
    auto* first = new TButton(&form);
    first->SetParent(panel);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    auto* bad = new TEdit(&form);
    // This name starts with a digit. It stays unchanged, the component is reported and it is left
    // out of the page.
    bad->SetName("1st edit");
    bad->SetParent(&form);
    // The timer is not a control, yet as an owned component it still gets Timer1.
    auto* timer = new TTimer(&form);
    // Owned elsewhere, placed on the form: still on its page.
    TComponent outside(nullptr);
    // Owned outside the form but parented on its panel, this button is still named within the
    // form's scope; here it gets Button3.
    auto* placed = new TButton(&outside);
    placed->SetParent(panel);
    // The name comes from the class: TDeepBox gives DeepBox1, with no regard to the class it
    // derives from.
    auto* box = new TDeepBox(&form);
    box->SetParent(&form);

    std::vector<std::string> reports;
    // The callback gets one text per component with an unusable name.
    qbNameControls(form, [&](const std::string& text) { reports.push_back(text); });
    const std::pair<TComponent*, const char*> expected[] = {
        {panel, "Panel1"}, {taken, "button1"}, {first, "Button2"},  {label, "Label1"},
        {bad, "1st edit"}, {timer, "Timer1"},  {placed, "Button3"}, {box, "DeepBox1"},
    };
    for (const auto& [component, name] : expected) EXPECT_EQ(component->Name(), name) << component->ClassName();
    EXPECT_EQ(form.Name(), "Form1");
    EXPECT_EQ(reports, std::vector<std::string>{
                           R"(component "1st edit" (TEdit, owner Form1) is left out of the page: its name is no identifier )"
                           R"((name it with a letter or _, then letters, digits or _))"});
    // A second build finds nothing left to name.
    qbNameControls(form, {});
    // A second call keeps the names already given, so Button2 does not move.
    EXPECT_EQ(first->Name(), "Button2");
}
