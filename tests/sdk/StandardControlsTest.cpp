/*
 * Checks the standard controls as a plug-in drives them with values from the browser: class names
 * and ancestry, change events, and the state rules of each control kind, plus the date and time
 * helpers they use. A fixture owns every control through one component and parents each to a host
 * panel, so tests need not delete what they make. Event handlers are counted to show each fires
 * only on a real change. Tree tests read the node order back through a small outline helper.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quibo/Quibo.h>

namespace {

// Owns everything a test makes, as a form would.
class StandardControlsTest : public ::testing::Test {
public:
    // Declared before Host so it is built first, since members are initialised in declaration
    // order and Host is created with Owner as its owner.
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
    // The default parent for controls made through Make.
    TPanel* Host = new TPanel(Owner.get());

    // Every control is owned by Owner and parented to the given container or else to Host, since
    // behaviour such as radio-button exclusion depends on the parent.
    template <class T>
    T* Make(TWinControl* parent = nullptr)
    {
        auto* control = new T(Owner.get());
        control->SetParent(parent ? parent : Host);
        return control;
    }
};

// A user subclass registered through QB_CLASS, used to check that a derived class reports its own
// name and links to TEdit as its parent class.
class TMyEdit : public TEdit {
    QB_CLASS(TMyEdit, TEdit)
    using TEdit::TEdit;
};

// Each control must report its own class name and descend from TControl and from exactly one of
// TWinControl and TGraphicControl; the last check asserts it does not also descend from the other
// kind.
TEST_F(StandardControlsTest, ClassNamesAndKinds)
{
    struct Case {
        const char* Name;
        std::function<TControl*(TComponent*)> Make;
        const char* Kind;
    };
    const Case cases[] = {
        {"TButton", [](TComponent* o) -> TControl* { return new TButton(o); }, "TWinControl"},
        {"TLabel", [](TComponent* o) -> TControl* { return new TLabel(o); }, "TGraphicControl"},
        {"TEdit", [](TComponent* o) -> TControl* { return new TEdit(o); }, "TWinControl"},
        {"TMemo", [](TComponent* o) -> TControl* { return new TMemo(o); }, "TWinControl"},
        {"TCheckBox", [](TComponent* o) -> TControl* { return new TCheckBox(o); }, "TWinControl"},
        {"TRadioButton", [](TComponent* o) -> TControl* { return new TRadioButton(o); }, "TWinControl"},
        {"TComboBox", [](TComponent* o) -> TControl* { return new TComboBox(o); }, "TWinControl"},
        {"TListBox", [](TComponent* o) -> TControl* { return new TListBox(o); }, "TWinControl"},
        {"TPanel", [](TComponent* o) -> TControl* { return new TPanel(o); }, "TWinControl"},
        {"TImage", [](TComponent* o) -> TControl* { return new TImage(o); }, "TGraphicControl"},
        {"TStringGrid", [](TComponent* o) -> TControl* { return new TStringGrid(o); }, "TWinControl"},
        {"TPageControl", [](TComponent* o) -> TControl* { return new TPageControl(o); }, "TWinControl"},
        {"TTabSheet", [](TComponent* o) -> TControl* { return new TTabSheet(o); }, "TWinControl"},
        {"TProgressBar", [](TComponent* o) -> TControl* { return new TProgressBar(o); }, "TWinControl"},
        {"TTrackBar", [](TComponent* o) -> TControl* { return new TTrackBar(o); }, "TWinControl"},
        {"TDateTimePicker", [](TComponent* o) -> TControl* { return new TDateTimePicker(o); }, "TWinControl"},
        {"TSpinEdit", [](TComponent* o) -> TControl* { return new TSpinEdit(o); }, "TWinControl"},
        {"TTreeView", [](TComponent* o) -> TControl* { return new TTreeView(o); }, "TWinControl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TControl* control = c.Make(Owner.get());
        EXPECT_EQ(control->ClassName(), c.Name);
        EXPECT_TRUE(control->InheritsFrom(c.Kind));
        EXPECT_TRUE(control->InheritsFrom("TControl"));
        const bool graphic = std::string(c.Kind) == "TGraphicControl";
        EXPECT_FALSE(control->InheritsFrom(graphic ? "TWinControl" : "TGraphicControl"));
    }
}

// TMemo and TSpinEdit share TCustomEdit with TEdit without being edits themselves, so a check for
// TEdit does not catch them.
TEST_F(StandardControlsTest, EditsShareTheirAncestor)
{
    TMyEdit edit(nullptr);
    EXPECT_EQ(edit.ClassName(), "TMyEdit");
    EXPECT_STREQ(edit.ClassParent()->Name, "TEdit");
    EXPECT_TRUE(edit.InheritsFrom("TEdit"));
    EXPECT_TRUE(edit.InheritsFrom("TCustomEdit"));

    TMemo memo(nullptr);
    TSpinEdit spin(nullptr);
    EXPECT_TRUE(memo.InheritsFrom("TCustomEdit"));
    EXPECT_FALSE(memo.InheritsFrom("TEdit"));
    EXPECT_TRUE(spin.InheritsFrom("TCustomEdit"));
    EXPECT_FALSE(spin.InheritsFrom("TEdit"));
}

// A plug-in calls the setter with whatever the browser sent: the event fires
// on a new value and stays quiet when the same value comes again.
TEST_F(StandardControlsTest, EventsFireOnceOnChangeOnly)
{
    // Each case picks its two values so they differ from each other and from the starting state:
    // the page control starts on page 0 so it goes to pages 1 and 2, and the picker starts near
    // the current time so fixed 2020 dates differ.
    struct Case {
        const char* Name;
        // Makes the control, counts its event in `fired`, and returns a
        // setter for two values that both differ from the initial one.
        std::function<std::function<void(int)>(StandardControlsTest&, int& fired)> Make;
    };
    const Case cases[] = {
        {"TEdit.Text",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TEdit>();
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetText(i ? "b" : "a"); };
         }},
        {"TMemo.Text",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TMemo>();
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetText(i ? "x\ny" : "x"); };
         }},
        {"TCheckBox.Checked",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TCheckBox>();
             c->OnClick = [&fired](TObject*) { ++fired; };
             // i == 0 checks the box first and i == 1 unchecks it, so both calls change the state.
             return [c](int i) { c->SetChecked(i == 0); };
         }},
        {"TCheckBox.State",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TCheckBox>();
             c->OnClick = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetState(i ? cbChecked : cbGrayed); };
         }},
        {"TComboBox.ItemIndex",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TComboBox>();
             c->Items().Add("a");
             c->Items().Add("b");
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetItemIndex(i); };
         }},
        {"TComboBox.Text",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TComboBox>();
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetText(i ? "typed more" : "typed"); };
         }},
        {"TListBox.ItemIndex",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TListBox>();
             c->Items().Add("a");
             c->Items().Add("b");
             c->OnClick = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetItemIndex(i); };
         }},
        {"TListBox.Selected",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TListBox>();
             c->Items().Add("a");
             c->SetMultiSelect(true);
             c->OnClick = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetSelected(0, i == 0); };
         }},
        {"TPageControl.ActivePageIndex",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TPageControl>();
             // Three sheets make pages 1 and 2 exist; the first sheet added is the active one, as
             // PageControlPages shows.
             for (int i = 0; i < 3; ++i) (new TTabSheet(t.Owner.get()))->SetPageControl(c);
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetActivePageIndex(i + 1); };
         }},
        {"TTrackBar.Position",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TTrackBar>();
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetPosition(i ? 7 : 3); };
         }},
        {"TDateTimePicker.DateTime",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TDateTimePicker>();
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetDateTime(EncodeDate(2020, 5, i ? 2 : 1)); };
         }},
        {"TSpinEdit.Value",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TSpinEdit>();
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetValue(i ? 6 : 5); };
         }},
        {"TSpinEdit.Text",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TSpinEdit>();
             c->OnChange = [&fired](TObject*) { ++fired; };
             return [c](int i) { c->SetText(i ? "6" : "5"); };
         }},
        {"TStringGrid.Col/Row",
         [](StandardControlsTest& t, int& fired) -> std::function<void(int)> {
             auto* c = t.Make<TStringGrid>();
             // The grid reports a new current cell through OnSelectCell; (2, 3) and then (3, 3)
             // are both inside the default five-by-five grid.
             c->OnSelectCell = [&fired](TObject*, int, int, bool&) { ++fired; };
             return [c](int i) { c->FocusCell(2 + i, 3); };
         }},
    };
    // Each setter must fire once on its first call, stay quiet when the same value comes again,
    // and fire again for the other value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int fired = 0;
        auto set = c.Make(*this, fired);
        ASSERT_EQ(fired, 0);
        set(0);
        EXPECT_EQ(fired, 1);
        set(0);
        EXPECT_EQ(fired, 1);
        set(1);
        EXPECT_EQ(fired, 2);
    }
}

TEST_F(StandardControlsTest, MemoLinesAndTextAreOne)
{
    struct Case {
        const char* Text;
        std::vector<std::string> Lines;
    };
    // Lines split at CR LF, LF or a lone CR; a line end at the very end adds no empty line, while
    // "\r\n" alone is one empty line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    auto* memo = Make<TMemo>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        memo->SetText(c.Text);
        EXPECT_EQ(std::vector<std::string>(memo->Lines().begin(), memo->Lines().end()), c.Lines);
        // Text is rebuilt from the lines, so it matches Lines().Text() whatever line ends came in.
        EXPECT_EQ(memo->Text(), memo->Lines().Text());
    }

    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    memo->SetText("one\r\ntwo");
    // Text ends each line with CR LF, the last one included.
    EXPECT_EQ(memo->Text(), "one\r\ntwo\r\n");
    EXPECT_EQ(changes, 1);
    // The browser sends LF line ends: the same lines are no change.
    memo->SetText("one\ntwo");
    memo->SetText("one\ntwo\n");
    EXPECT_EQ(changes, 1);

    // Adding to Lines changes Text and Caption too, since all three show one value.
    memo->Lines().Add("three");
    EXPECT_EQ(memo->Text(), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(memo->Caption(), memo->Text());
}

// Only radio buttons with the same parent exclude each other: the check box in groupA, the button
// in groupB and the parentless one keep their state when a2 is checked.
TEST_F(StandardControlsTest, RadioButtonsExcludeSiblingsOnly)
{
    auto* groupA = Make<TPanel>();
    auto* groupB = Make<TPanel>();
    auto* a1 = Make<TRadioButton>(groupA);
    auto* a2 = Make<TRadioButton>(groupA);
    auto* box = Make<TCheckBox>(groupA);
    auto* b1 = Make<TRadioButton>(groupB);
    // Made with new rather than Make, so it has no parent and belongs to no group.
    auto* loose = new TRadioButton(Owner.get());
    int a1Clicks = 0, a2Clicks = 0;
    a1->OnClick = [&](TObject*) { ++a1Clicks; };
    a2->OnClick = [&](TObject*) { ++a2Clicks; };

    box->SetChecked(true);
    a1->SetChecked(true);
    b1->SetChecked(true);
    loose->SetChecked(true);
    EXPECT_TRUE(a1->Checked());
    EXPECT_TRUE(b1->Checked());

    a2->SetChecked(true);
    EXPECT_FALSE(a1->Checked());
    EXPECT_TRUE(a2->Checked());
    EXPECT_TRUE(b1->Checked());
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(loose->Checked());
    // Being turned off is no click; unchecking clicks neither.
    EXPECT_EQ(a1Clicks, 1);
    EXPECT_EQ(a2Clicks, 1);
    // Unchecking a2 leaves the group with nothing checked rather than turning a1 back on.
    a2->SetChecked(false);
    EXPECT_EQ(a2Clicks, 1);
    EXPECT_FALSE(a1->Checked());
}

TEST_F(StandardControlsTest, ComboBoxItemIndexAndText)
{
    auto* combo = Make<TComboBox>();
    for (const char* item : {"red", "green", "blue"}) combo->Items().Add(item);
    int changes = 0, selects = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->OnSelect = [&](TObject*) { ++selects; };

    // Choosing by index fills Text and fires both OnChange and OnSelect.
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "green");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selects, 1);

    // Typed text selects the item it matches exactly, case included; otherwise ItemIndex is -1 and
    // the typed text is kept.
    combo->SetText("blue");
    EXPECT_EQ(combo->ItemIndex(), 2);
    combo->SetText("Blue");  // matches no item exactly
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "Blue");
    combo->SetText("purple");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "purple");
    // Each of the four setters above changed Text, so OnChange fired four times, but typing never
    // fired OnSelect.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(selects, 1);

    combo->SetItemIndex(0);
    // An index past the last item clears the selection and the text; both calls changed the value,
    // bringing OnChange to 6.
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(changes, 6);

    // In drop-down-list style only item texts are accepted: unmatched text clears both Text and
    // ItemIndex.
    combo->SetStyle(csDropDownList);
    combo->SetText("green");
    EXPECT_EQ(combo->ItemIndex(), 1);
    combo->SetText("purple");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");

    combo->SetItemIndex(2);
    // Clearing the items drops the selection with them.
    combo->Items().Clear();
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(StandardControlsTest, ListBoxSelection)
{
    auto* list = Make<TListBox>();
    for (const char* item : {"a", "b", "c"}) list->Items().Add(item);
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };

    // Without MultiSelect, selecting an item moves ItemIndex to it and deselecting the selected
    // item leaves -1; deselecting an unselected item changes nothing and fires no click, so two
    // clicks are counted.
    list->SetSelected(1, true);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_TRUE(list->Selected(1));
    EXPECT_FALSE(list->Selected(0));
    list->SetSelected(0, false);  // not selected: nothing happens
    EXPECT_EQ(list->ItemIndex(), 1);
    list->SetSelected(1, false);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(clicks, 2);
    // Indexes past the last item throw out_of_range rather than reading as false.
    EXPECT_THROW(list->Selected(3), std::out_of_range);

    list->SetItemIndex(2);
    // The single selection at index 2 carries over into multi-select mode.
    list->SetMultiSelect(true);
    EXPECT_TRUE(list->Selected(2));
    list->SetSelected(0, true);
    EXPECT_TRUE(list->Selected(0));
    EXPECT_TRUE(list->Selected(2));
    EXPECT_FALSE(list->Selected(1));
    clicks = 0;
    // With MultiSelect, ItemIndex only moves the focus.
    list->SetItemIndex(1);
    EXPECT_FALSE(list->Selected(1));
    EXPECT_EQ(clicks, 0);
    // The first clear deselects items 0 and 2 and clicks once; the second finds nothing selected
    // and fires nothing, so clicks stays at 1.
    list->ClearSelection();
    EXPECT_FALSE(list->Selected(0));
    EXPECT_FALSE(list->Selected(2));
    list->ClearSelection();
    EXPECT_EQ(clicks, 1);
}

TEST_F(StandardControlsTest, GridResizingKeepsCells)
{
    auto* grid = Make<TStringGrid>();
    // A new grid is five by five.
    ASSERT_EQ(grid->ColCount(), 5);
    ASSERT_EQ(grid->RowCount(), 5);
    grid->SetCells(0, 0, "corner");
    grid->SetCells(4, 4, "far");
    grid->SetCells(1, 2, "kept");
    grid->SetColWidths(1, 100);

    // Growing keeps every cell and column width; new cells are empty and new columns take
    // DefaultColWidth.
    grid->SetColCount(8);
    grid->SetRowCount(9);
    EXPECT_EQ(grid->Cells(0, 0), "corner");
    EXPECT_EQ(grid->Cells(4, 4), "far");
    EXPECT_EQ(grid->Cells(1, 2), "kept");
    EXPECT_EQ(grid->Cells(7, 8), "");
    EXPECT_EQ(grid->ColWidths(1), 100);
    EXPECT_EQ(grid->ColWidths(7), grid->DefaultColWidth());

    // Shrinking to 3 by 3 drops column and row 3 onward, so (4, 4) and column 3 throw
    // out_of_range, and the current cell at (4, 4) is pulled in to (2, 2), the last remaining one.
    grid->FocusCell(4, 4);
    grid->SetColCount(3);
    grid->SetRowCount(3);
    EXPECT_EQ(grid->Cells(1, 2), "kept");
    EXPECT_THROW(grid->Cells(4, 4), std::out_of_range);
    EXPECT_THROW(grid->SetCells(3, 0, "x"), std::out_of_range);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 2);

    // A cell dropped by shrinking comes back empty.
    grid->SetColCount(5);
    grid->SetRowCount(5);
    EXPECT_EQ(grid->Cells(4, 4), "");

    // Changing DefaultColWidth resets widths already set, so column 1 goes from 100 to 30.
    grid->SetDefaultColWidth(30);
    EXPECT_EQ(grid->ColWidths(1), 30);

    // With one column left none can stay fixed, so FixedCols drops to 0 and the current column
    // moves to 0, and fixing that column again throws. A column count of 0 is raised to 1.
    grid->SetColCount(1);
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_THROW(grid->SetFixedCols(1), std::invalid_argument);
    grid->SetColCount(0);
    EXPECT_EQ(grid->ColCount(), 1);
}

TEST_F(StandardControlsTest, GridCurrentCellStaysOutsideFixedCells)
{
    auto* grid = Make<TStringGrid>();
    // None until one is picked; resizing and fixing rows choose none either.
    EXPECT_EQ(grid->Col(), -1);
    EXPECT_EQ(grid->Row(), -1);
    EXPECT_FALSE(grid->HasCurrentCell());
    grid->SetRowCount(3);
    // Fixing two of three rows and then one leaves rows 1 and 2 usable, yet still chooses no
    // current row.
    grid->SetFixedRows(2);
    grid->SetFixedRows(1);
    EXPECT_EQ(grid->Row(), -1);
    grid->SetRowCount(5);
    // Column 0 is fixed by default and row 5 is past the last of five rows, so both throw and
    // leave no current cell.
    EXPECT_THROW(grid->SetCol(0), std::out_of_range);
    EXPECT_THROW(grid->SetRow(5), std::out_of_range);
    EXPECT_FALSE(grid->HasCurrentCell());
    // Setting one of the two takes the first usable one of the other.
    grid->SetRow(2);
    // Row 2 was set and the column became 1, the first column after the fixed one.
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 2);
    // This move happens before OnSelectCell is set, so it is not counted in asked.
    grid->SetRow(1);

    int asked = 0;
    grid->OnSelectCell = [&](TObject*, int col, int row, bool& canSelect) {
        ++asked;
        canSelect = !(col == 3 && row == 3);
    };
    // The handler refuses (3, 3), so FocusCell returns false and the current cell stays at (1, 1);
    // (2, 4) is allowed and taken, and each call asked once.
    EXPECT_FALSE(grid->FocusCell(3, 3));
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(grid->FocusCell(2, 4));
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(asked, 2);

    // Fixing columns 0 to 2 puts the current column 2 inside the fixed part, so it moves to 3, the
    // first unfixed column.
    grid->SetFixedCols(3);
    EXPECT_EQ(grid->Col(), 3);
}

TEST_F(StandardControlsTest, PageControlPages)
{
    auto* pages = Make<TPageControl>();
    auto* other = Make<TPageControl>();
    TTabSheet* sheets[4];
    for (auto*& sheet : sheets) {
        sheet = new TTabSheet(Owner.get());
        sheet->SetPageControl(pages);
    }
    auto* stranger = new TTabSheet(Owner.get());
    stranger->SetPageControl(other);

    // Setting a sheet's PageControl parents it there and appends it, so sheets[3] has PageIndex 3
    // and the first sheet added is active.
    ASSERT_EQ(pages->PageCount(), 4);
    EXPECT_EQ(pages->ControlCount(), 4);
    EXPECT_EQ(sheets[2]->Parent(), pages);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_EQ(sheets[3]->PageIndex(), 3);

    // A sheet of another page control cannot become active here; the call is ignored.
    pages->SetActivePage(stranger);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);

    bool allow = false;
    // OnChanging can veto a page change; with allow false the active index stays 0.
    pages->OnChanging = [&](TObject*, bool& allowChange) { allowChange = allow; };
    pages->SetActivePageIndex(1);
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    allow = true;
    pages->SetActivePageIndex(1);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);

    // The next visible page takes over from a freed active one.
    sheets[2]->SetTabVisible(false);
    // A hidden sheet has no tab index and the tabs after it shift down by one.
    EXPECT_EQ(sheets[2]->TabIndex(), -1);
    EXPECT_EQ(sheets[3]->TabIndex(), 2);
    // Deleting the active sheets[1] skips the hidden sheets[2] and activates sheets[3]; the index
    // 2 reported then is its page index among the three remaining sheets, not its tab index, which
    // is 1.
    delete sheets[1];
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->ControlCount(), 3);
    EXPECT_EQ(pages->ActivePage(), sheets[3]);
    EXPECT_EQ(pages->ActivePageIndex(), 2);

    // Moving sheets[3] to 0 shifts the sheets before it up by one, so sheets[0] is now at 1.
    sheets[3]->SetPageIndex(0);
    EXPECT_EQ(pages->Pages(0), sheets[3]);
    EXPECT_EQ(pages->Pages(1), sheets[0]);

    // Moving a sheet to another page control takes it out of this one.
    sheets[0]->SetPageControl(other);
    // The moved sheet leaves pages with two sheets and joins other behind stranger, which stays
    // active there.
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(other->PageCount(), 2);
    EXPECT_EQ(sheets[0]->Parent(), other);
    EXPECT_EQ(other->ActivePage(), stranger);

    // A null active page means no page is active, reported as -1.
    pages->SetActivePage(nullptr);
    EXPECT_EQ(pages->ActivePageIndex(), -1);

    // Freeing the page control frees its sheets.
    const int components = Owner->ComponentCount();
    delete other;
    // The drop of 3 is the page control itself plus stranger and sheets[0].
    EXPECT_EQ(Owner->ComponentCount(), components - 3);
}

TEST_F(StandardControlsTest, RangesClampPosition)
{
    struct Case {
        int Min, Max, Set, Expected;
    };
    // Each row is Min, Max, the position set and the position expected; a position outside the
    // range is clamped to the nearer bound, and with Min equal to Max only that value is possible.
    const Case bounded[] = {
        {0, 100, 50, 50}, {0, 100, 150, 100}, {0, 100, -5, 0}, {-10, -2, 0, -2}, {5, 5, 9, 5},
    };
    for (const auto& c : bounded) {
        SCOPED_TRACE(testing::Message() << c.Min << ".." << c.Max << " <- " << c.Set);
        auto* progress = Make<TProgressBar>();
        progress->SetMin(c.Min);
        progress->SetMax(c.Max);
        progress->SetPosition(c.Set);
        EXPECT_EQ(progress->Position(), c.Expected);
        // The track bar gets Max before Min, the reverse of the progress bar, so the bounds are
        // checked in both orders.
        auto* track = Make<TTrackBar>();
        track->SetMax(c.Max);
        track->SetMin(c.Min);
        track->SetPosition(c.Set);
        EXPECT_EQ(track->Position(), c.Expected);
    }

    // A spin edit is bounded only while MaxValue > MinValue.
    const Case spins[] = {
        {0, 0, 1234, 1234}, {0, 10, 11, 10}, {0, 10, -1, 0}, {10, 5, 1, 1}, {-5, 5, -9, -5},
    };
    // The row 10..5 has MaxValue below MinValue, so 1 is kept though it lies outside both, and
    // 0..0 leaves 1234 alone; Text always shows the resulting value.
    for (const auto& c : spins) {
        SCOPED_TRACE(testing::Message() << "spin " << c.Min << ".." << c.Max << " <- " << c.Set);
        auto* spin = Make<TSpinEdit>();
        spin->SetMinValue(c.Min);
        spin->SetMaxValue(c.Max);
        spin->SetValue(c.Set);
        EXPECT_EQ(spin->Value(), c.Expected);
        EXPECT_EQ(spin->Text(), std::to_string(c.Expected));
    }
}

TEST_F(StandardControlsTest, NewBoundsPullPositionIn)
{
    auto* track = Make<TTrackBar>();
    track->SetPosition(8);
    int changes = 0;
    track->OnChange = [&](TObject*) { ++changes; };
    // Lowering Max below the position pulls it in to 5 and fires OnChange; raising Max again
    // leaves the position and fires nothing.
    track->SetMax(5);
    EXPECT_EQ(track->Position(), 5);
    EXPECT_EQ(changes, 1);
    track->SetMax(20);
    EXPECT_EQ(changes, 1);

    auto* spin = Make<TSpinEdit>();
    // The value 50 is set while the spin edit is still unbounded; the later bounds clamp it and
    // update Text.
    spin->SetValue(50);
    spin->SetMinValue(0);
    spin->SetMaxValue(10);
    EXPECT_EQ(spin->Value(), 10);
    EXPECT_EQ(spin->Text(), "10");

    auto* progress = Make<TProgressBar>();
    progress->SetPosition(90);
    progress->SetMax(60);
    EXPECT_EQ(progress->Position(), 60);
}

// From 0 each StepIt adds 30; the expected 20 is 120 less 100, so a step past the top starts again
// from the bottom, while StepBy of 100 from 50 stops at 100.
TEST_F(StandardControlsTest, ProgressStepItStartsOver)
{
    auto* progress = Make<TProgressBar>();
    progress->SetStep(30);
    const int expected[] = {30, 60, 90, 20, 50};
    for (int position : expected) {
        progress->StepIt();
        EXPECT_EQ(progress->Position(), position);
    }
    progress->StepBy(100);
    EXPECT_EQ(progress->Position(), 100);
}

TEST_F(StandardControlsTest, SpinTextFollowsValue)
{
    auto* spin = Make<TSpinEdit>();
    EXPECT_EQ(spin->Text(), "0");
    int changes = 0;
    spin->OnChange = [&](TObject*) { ++changes; };
    // Blanks and leading zeros are accepted and Text is rewritten as the plain number.
    spin->SetText(" 007 ");
    EXPECT_EQ(spin->Value(), 7);
    EXPECT_EQ(spin->Text(), "7");
    spin->SetText("-3");
    EXPECT_EQ(spin->Value(), -3);
    // Empty, non-numeric, part-numeric, doubly signed and out-of-range texts all leave the value
    // at -3 and fire nothing.
    for (const char* junk : {"", "abc", "4x", "+-2", "99999999999"}) {
        spin->SetText(junk);
        EXPECT_EQ(spin->Value(), -3) << junk;
    }
    // "7" after "-3" changes the value and fires; "+7" parses to the same 7 and does not, so
    // OnChange fired for " 007 ", "-3" and "7" only.
    spin->SetText("7");  // same number after another text
    spin->SetText("+7");
    EXPECT_EQ(changes, 3);
}

TEST(DateTimeTest, EncodeDateCountsDaysFrom1899)
{
    struct Case {
        std::uint16_t Y, M, D;
        double Expected;
    };
    // Day 0 is 1899-12-30 and 1900 is no leap year: 1900-01-01 is day 2, 31 days on February 1 is
    // day 33, and 28 days after that March 1 is day 61.
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1899, 12, 29, -1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
        {2000, 1, 1, 36526}, {2000, 2, 29, 36585}, {1970, 1, 1, 25569}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Y << "-" << c.M << "-" << c.D);
        EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Expected);
        std::uint16_t y = 0, m = 0, d = 0;
        // Six in the evening; before 1899-12-30 the time counts away from zero.
        DecodeDate(c.Expected < 0 ? c.Expected - 0.75 : c.Expected + 0.75, y, m, d);
        EXPECT_EQ(y, c.Y);
        EXPECT_EQ(m, c.M);
        EXPECT_EQ(d, c.D);
    }

    // February 29 of 1900 and 2023, month 13, April 31 and years outside 1..9999 are invalid;
    // EncodeDate throws and TryEncodeDate returns false without touching its output.
    const Case invalid[] = {{1900, 2, 29, 0}, {2023, 2, 29, 0}, {2000, 13, 1, 0}, {2000, 4, 31, 0}, {0, 1, 1, 0}, {10000, 1, 1, 0}};
    for (const auto& c : invalid) {
        SCOPED_TRACE(testing::Message() << c.Y << "-" << c.M << "-" << c.D);
        EXPECT_THROW(EncodeDate(c.Y, c.M, c.D), std::invalid_argument);
        TDateTime date = 42;
        EXPECT_FALSE(TryEncodeDate(c.Y, c.M, c.D, date));
        EXPECT_EQ(date, 42);
    }
}

TEST(DateTimeTest, TimeOfDay)
{
    // A time is the fraction of a day, so noon is 0.5 and six in the morning 0.25; hour 24, minute
    // 60 and millisecond 1000 are out of range.
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), std::invalid_argument);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), std::invalid_argument);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), std::invalid_argument);

    std::uint16_t h = 0, n = 0, s = 0, ms = 0;
    // A whole day count added in front does not disturb the time part, decoded back to the
    // millisecond.
    DecodeTime(EncodeDate(2024, 3, 5) + EncodeTime(23, 59, 58, 999), h, n, s, ms);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(n, 59);
    EXPECT_EQ(s, 58);
    EXPECT_EQ(ms, 999);

    // Before 1899-12-30 the time still counts forward from midnight.
    std::uint16_t y = 0, m = 0, d = 0;
    // -1.25 is read as 1899-12-29 plus a quarter day, so six in the morning.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
}

TEST(DateTimeTest, FormatDateTimePatterns)
{
    const TDateTime moment = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 10);
    struct Case {
        const char* Format;
        const char* Expected;
    };
    // Pattern letters ignore case, single letters give unpadded numbers and "z" unpadded
    // milliseconds, and quoted text is copied without its quotes.
    const Case cases[] = {
        {"yyyy-mm-dd", "2024-03-05"},
        {"hh:nn:ss", "07:08:09"},
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 07:08:09.010"},
        {"d/m/yy", "5/3/24"},
        {"YYYY-MM-DD", "2024-03-05"},
        {"hh:mm", "07:08"},  // "mm" right after an hour is minutes
        {"h:n:s.z", "7:8:9.10"},
        {"'dd' dd \"mm\"", "dd 05 mm"},
        {"yyyymmdd_hhnnss", "20240305_070809"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Format, moment), c.Expected) << c.Format;

    // The last half millisecond of a day rounds to the next day.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", EncodeDate(1999, 12, 31) + 0.99999999999),
              "2000-01-01 00:00:00");
}

TEST(DateTimeTest, NowIsToday)
{
    // Date is today at midnight, so Now lies between it and the next midnight.
    const TDateTime now = Now();
    const TDateTime today = Date();
    EXPECT_GE(now, today);
    EXPECT_LT(now, today + 1.0001);  // the day may turn in between
    EXPECT_GT(today, EncodeDate(2020, 1, 1));
}

TEST_F(StandardControlsTest, DateTimePickerKeepsTheOtherPart)
{
    auto* picker = Make<TDateTimePicker>();
    // A new picker starts at the current moment, checked within an hour.
    EXPECT_NEAR(picker->DateTime(), Now(), 1.0 / HoursPerDay);

    picker->SetDateTime(EncodeDate(2021, 6, 15) + EncodeTime(10, 30, 0, 0));
    // SetDate takes only the date part, dropping its 23:00, and keeps the 10:30 already set;
    // SetTime likewise keeps the date.
    picker->SetDate(EncodeDate(2022, 1, 2) + EncodeTime(23, 0, 0, 0));
    EXPECT_EQ(picker->DateTime(), EncodeDate(2022, 1, 2) + EncodeTime(10, 30, 0, 0));
    picker->SetTime(EncodeTime(8, 15, 0, 0));
    EXPECT_EQ(picker->Date(), EncodeDate(2022, 1, 2));
    EXPECT_EQ(picker->Time(), EncodeTime(8, 15, 0, 0));

    int changes = 0;
    picker->OnChange = [&](TObject*) { ++changes; };
    // A MinDate after the current date moves the date up to it, keeping the time, and fires
    // OnChange once.
    picker->SetMinDate(EncodeDate(2023, 1, 1));
    EXPECT_EQ(picker->DateTime(), EncodeDate(2023, 1, 1) + EncodeTime(8, 15, 0, 0));
    EXPECT_EQ(changes, 1);
    picker->SetMaxDate(EncodeDate(2023, 12, 31));
    picker->SetDate(EncodeDate(2030, 1, 1));
    EXPECT_EQ(picker->Date(), EncodeDate(2023, 12, 31));
    // With both bounds set to 0 a 1990 date is accepted, so a MaxDate of 0 sets no upper bound.
    picker->SetMinDate(0);
    picker->SetMaxDate(0);
    picker->SetDate(EncodeDate(1990, 1, 1));
    EXPECT_EQ(picker->Date(), EncodeDate(1990, 1, 1));
}


// The texts of the nodes top to bottom, each indented by its level.
std::string Outline(const TTreeView& tree)
{
    std::string text;
    for (int i = 0; i < tree.Items().Count(); ++i) {
        const TTreeNode* node = tree.Items().Item(i);
        // Each node's AbsoluteIndex must equal its position in the flat top-to-bottom order.
        EXPECT_EQ(node->AbsoluteIndex(), i);
        // One dash per level, and a plus after each expanded node.
        text += std::string(static_cast<std::size_t>(node->Level()), '-') + node->Text() + (node->Expanded() ? "+" : "") + " ";
    }
    return text;
}

TEST_F(StandardControlsTest, TreeNodesAddInsertAndDeleteInPlace)
{
    auto* tree = Make<TTreeView>();
    TTreeNodes& items = tree->Items();
    // Add puts a node last among the siblings of the given node, or at top level for nullptr;
    // AddChild and AddChildFirst put it last or first under a parent, Insert just before a node,
    // and AddFirst first among a node's siblings. So "bread" lands before "fruit", and "plum",
    // added beside apple, ends last under fruit.
    TTreeNode* fruit = items.Add(nullptr, "fruit");
    TTreeNode* apple = items.AddChild(fruit, "apple");
    items.AddChild(fruit, "pear");
    items.AddChildFirst(fruit, "fig");
    items.Insert(apple, "date");
    items.AddFirst(fruit, "bread");
    TTreeNode* nuts = items.Add(fruit, "nuts");
    items.Add(apple, "plum");
    EXPECT_EQ(Outline(*tree), "bread fruit -fig -date -apple -pear -plum nuts ");
    EXPECT_EQ(items.Count(), 8);
    EXPECT_EQ(apple->Parent(), fruit);
    EXPECT_EQ(fruit->Parent(), nullptr);
    EXPECT_EQ(apple->Index(), 2);
    EXPECT_EQ(apple->GetPrevSibling()->Text(), "date");
    EXPECT_EQ(apple->GetNextSibling()->Text(), "pear");
    EXPECT_EQ(nuts->GetNextSibling(), nullptr);
    EXPECT_EQ(items.GetFirstNode()->Text(), "bread");
    // Valid absolute indexes run from 0 to 7 for the eight nodes.
    EXPECT_THROW(items.Item(8), std::out_of_range);
    EXPECT_THROW(items.Item(-1), std::out_of_range);

    // Ids stay with their nodes and are never given twice.
    const std::int64_t appleId = apple->ItemId();
    EXPECT_EQ(items.FindItemId(appleId), apple);
    tree->SetSelected(apple);
    // Deleting fruit also removes its five children, the selected apple among them.
    fruit->Delete();
    EXPECT_EQ(Outline(*tree), "bread nuts ");
    EXPECT_EQ(tree->Selected(), nullptr);  // it went with its parent
    EXPECT_EQ(items.FindItemId(appleId), nullptr);
    // A new node gets an id greater than any given before, even after the node that held it is
    // gone.
    EXPECT_GT(items.AddChild(nuts, "cashew")->ItemId(), appleId);

    // Nodes of another tree are no place to add to, and not deleted here.
    auto* other = Make<TTreeView>();
    TTreeNode* foreign = other->Items().Add(nullptr, "x");
    // foreign belongs to other's items: adding under it throws, while deleting or selecting it
    // through this tree is ignored.
    EXPECT_THROW(items.AddChild(foreign, "y"), std::invalid_argument);
    items.Delete(foreign);
    EXPECT_EQ(other->Items().Count(), 1);
    tree->SetSelected(foreign);
    EXPECT_EQ(tree->Selected(), nullptr);

    // This removes the cashew added under nuts earlier.
    nuts->DeleteChildren();
    EXPECT_EQ(Outline(*tree), "bread nuts ");
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.GetFirstNode(), nullptr);
}

TEST_F(StandardControlsTest, TreeExpandingAndSelectingAskFirstAndTell)
{
    auto* tree = Make<TTreeView>();
    TTreeNode* top = tree->Items().Add(nullptr, "top");
    TTreeNode* mid = tree->Items().AddChild(top, "mid");
    TTreeNode* leaf = tree->Items().AddChild(mid, "leaf");
    std::vector<std::string> seen;
    bool allow = true;
    tree->OnExpanding = [&](TObject*, TTreeNode* n, bool& a) { seen.push_back("expanding " + n->Text()); a = allow; };
    tree->OnExpanded = [&](TObject*, TTreeNode* n) { seen.push_back("expanded " + n->Text()); };
    tree->OnCollapsing = [&](TObject*, TTreeNode* n, bool& a) { seen.push_back("collapsing " + n->Text()); a = allow; };
    tree->OnCollapsed = [&](TObject*, TTreeNode* n) { seen.push_back("collapsed " + n->Text()); };
    tree->OnChanging = [&](TObject*, TTreeNode* n, bool& a) { seen.push_back("changing " + (n ? n->Text() : "none")); a = allow; };
    tree->OnChange = [&](TObject*, TTreeNode* n) { seen.push_back("change " + (n ? n->Text() : "none")); };
    const auto take = [&] { return std::exchange(seen, {}); };

    // leaf stays hidden while any ancestor is collapsed; expanding top shows mid but not leaf.
    EXPECT_FALSE(leaf->IsVisible());
    // Expand(false) expands only top, announcing it with OnExpanding then OnExpanded.
    top->Expand(false);
    EXPECT_EQ(take(), (std::vector<std::string>{"expanding top", "expanded top"}));
    top->SetExpanded(true);  // no change, no events
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(mid->IsVisible());
    EXPECT_FALSE(leaf->IsVisible());

    allow = false;
    // A vetoed expansion fires only OnExpanding and leaves the node collapsed; a vetoed selection
    // likewise fires only OnChanging.
    mid->SetExpanded(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"expanding mid"}));
    EXPECT_FALSE(mid->Expanded());
    leaf->SetSelected(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"changing leaf"}));
    EXPECT_EQ(tree->Selected(), nullptr);

    allow = true;
    leaf->SetSelected(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"changing leaf", "change leaf"}));
    EXPECT_TRUE(leaf->Selected());
    mid->SetSelected(false);  // not the selected one: nothing
    EXPECT_TRUE(take().empty());
    // Deselecting the selected node asks and tells with a null node, shown as "none".
    leaf->SetSelected(false);
    EXPECT_EQ(take(), (std::vector<std::string>{"changing none", "change none"}));

    // top is already expanded, so FullExpand fires events only for mid and leaf; leaf is expanded
    // although it has no children.
    tree->FullExpand();
    EXPECT_EQ(take(), (std::vector<std::string>{"expanding mid", "expanded mid", "expanding leaf", "expanded leaf"}));
    EXPECT_TRUE(leaf->IsVisible());
    // Collapse(true) collapses top and every node under it, two events for each of the three
    // nodes, so no plus remains in the outline.
    top->Collapse(true);
    EXPECT_EQ(Outline(*tree), "top -mid --leaf ");
    EXPECT_EQ(take().size(), 6u);
}

}  // namespace
