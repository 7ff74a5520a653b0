/*
 * Tests turn a form into a snapshot, an ordered list of script assignment lines, and turn two
 * snapshots into the update text sent between them. The fixture loads the control registry from
 * the test data directory before each test and releases and clears it afterwards, so every plug-in
 * lookup here depends on that order. Forms owned by the page's form are written inline right after
 * the components before them, and qbSnapshotRoot sends an embedded form's events to the page's
 * form.
 */
#include <gtest/gtest.h>

#include <quibo/Quibo.h>

#include "ComponentRegistry.h"
#include "Event.h"
#include "Snapshot.h"

namespace {
class TForm2 : public TForm {
    QB_CLASS(TForm2, TForm)
    using TForm::TForm;
};

// A form class whose name does not tell that it is one.
class TNotePane : public TForm {
    QB_CLASS(TNotePane, TForm)
    using TForm::TForm;
};

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override { qbLoadVclRegistry(std::filesystem::path(QUIBO_TEST_BASE_DIR) / "vcls"); }
    void TearDown() override
    {
        // The registry is released before the map is cleared; both steps run so the next test's
        // SetUp starts from an empty registry.
        qbReleaseVclRegistry();
        VclRegistry.clear();
    }
};
}  // namespace

TEST_F(Snapshot, OwnershipOrderWithOwnedFormsInline)
{
    TForm form(nullptr);
    form.SetName("Main");
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 5, 300, 200);
    auto* button = new TButton(&form);
    button->SetName("B1");
    button->SetCaption("Go");
    auto* inner = new TForm2(&form);  // no plug-in of its own
    inner->SetName("Inner");
    inner->SetBorderStyle(bsNone);
    inner->SetBounds(0, 0, 10, 20);
    inner->SetParent(&form);
    auto* innerButton = new TButton(inner);
    innerButton->SetName("B2");
    new TLabel(&form);  // its plug-in has no update lines
    auto* timer = new TTimer(&form);
    timer->SetName("T1");

    // Lines follow ownership order. Main gives its three geometry lines, then B1, then Inner's
    // geometry with its own B2 right after, before T1. B2 and T1 have no caption set, so each
    // gives an empty one, and the unnamed label adds nothing.
    EXPECT_EQ(qbFormToSnapshot(&form),
              (TSnapshot{R"(this.Main__top="5px";)", R"(this.Main__wid="300px";)", R"(this.Main__hei="200px";)",
                         R"(this.B1__caption="Go";)", R"(this.Inner__top="0px";)", R"(this.Inner__wid="10px";)",
                         R"(this.Inner__hei="20px";)", R"(this.B2__caption="";)", R"(this.T1__caption="";)"}));
}

TEST_F(Snapshot, FormSubclassesOfAnyNameAreInlineAndRootEmbeddedEvents)
{
    TForm form(nullptr);
    form.SetName("Main");
    form.SetBounds(0, 0, 300, 200);
    auto* pane = new TNotePane(&form);
    pane->SetName("Pane");
    pane->SetBorderStyle(bsNone);
    pane->SetBounds(0, 0, 10, 20);
    pane->SetParent(&form);
    auto* button = new TButton(pane);
    button->SetName("B2");
    button->SetCaption("In");

    // TNotePane is found to be a form through its class ancestry, so its geometry and its button's
    // line are written inline just as TForm2's were.
    EXPECT_EQ(qbFormToSnapshot(&form),
              (TSnapshot{R"(this.Main__top="0px";)", R"(this.Main__wid="300px";)", R"(this.Main__hei="200px";)",
                         R"(this.Pane__top="0px";)", R"(this.Pane__wid="10px";)", R"(this.Pane__hei="20px";)",
                         R"(this.B2__caption="In";)"}));
    // An event on the pane is answered with the lines of the page's form.
    EXPECT_EQ(qbSnapshotRoot(pane), &form);
    // A form with no owner is its own snapshot root.
    EXPECT_EQ(qbSnapshotRoot(&form), &form);
}

// Lines are compared pairwise only up to the shorter snapshot's length, and each differing line of
// the new snapshot is appended. A nonempty name drops lines of the component with exactly that
// name: "E1" drops this.E1__txt, while "E" keeps it. Inserting "new;" shifts the later lines, so
// positions 2 and 3 both differ, and "c1;" at position 4 is never reached.
TEST(SnapshotToUpdate, PositionalOverTheShorterSnapshot)
{
    const TSnapshot before{"a1;", "this.E1__txt=\"x\";", "c1;"};
    struct Case {
        TSnapshot after;
        const char* name;
        const char* update;
    } cases[] = {
        {before, "", ""},
        {{"a2;", "this.E1__txt=\"y\";", "c1;"}, "", "a2;this.E1__txt=\"y\";"},
        {{"a2;", "this.E1__txt=\"y\";", "c1;"}, "E1", "a2;"},
        {{"a2;", "this.E1__txt=\"y\";", "c1;"}, "E", "a2;this.E1__txt=\"y\";"},
        {{"a1;", "new;", "this.E1__txt=\"x\";", "c1;"}, "", "new;this.E1__txt=\"x\";"},  // no realignment
        {{"a1;"}, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qbSnapshotToUpdate(before, c.after, c.name), c.update);
}
