// What each plug-in's qbGetEvent does to its control with what the page
// sent: values decoded, out-of-range or malformed values ignored, handlers
// run only on a real change, disabled controls left alone.
#include "ComponentsFixture.h"

namespace {

TEST_F(Components, EditTakesTheDecodedTextAndFiresOnChangeOnlyOnAChange)
{
    auto* edit = Add<TEdit>("Edit1");
    std::vector<std::string> seen;
    edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
    // The page's escape(): %XX for ASCII, %uXXXX beyond; "+" stays itself.
    Event(edit, "onchange", "a%20b%2Fc+d%u4E2D%uD83D%uDE00");
    // The same escaped value is sent twice; the second leaves Text as it was, so OnChange must not
    // run again and seen holds one entry. Decoding traced: %20 gives a space, %2F gives "/", "+"
    // is kept, %u4E2D gives one character, and the pair %uD83D%uDE00 joins into the single code
    // point U+1F600.
    Event(edit, "onchange", "a%20b%2Fc+d%u4E2D%uD83D%uDE00");
    EXPECT_EQ(seen, std::vector<std::string>{"a b/c+d\u4E2D\U0001F600"});

    // With MaxLength 3, "abcdef" is cut to its first three characters rather than refused.
    edit->SetMaxLength(3);
    Event(edit, "onchange", "abcdef");
    EXPECT_EQ(edit->Text(), "abc");
    // A read-only edit ignores the event, so the text stays "abc".
    edit->SetReadOnly(true);
    Event(edit, "onchange", "changed");
    EXPECT_EQ(edit->Text(), "abc");
}

TEST_F(Components, MemoSplitsTheTypedTextIntoLines)
{
    auto* memo = Add<TMemo>("Memo1");
    // Both "%0A" and "%0D%0A" end a line, so the CR LF pair counts as one break and gives three
    // lines, not four.
    Event(memo, "onchange", "one%0Atwo%0D%0Athree");
    EXPECT_EQ(memo->Lines().Count(), 3);
    EXPECT_EQ(memo->Lines()[2], "three");
}

TEST_F(Components, ClicksReachOnlyControlsTheUserCouldUse)
{
    auto* panel = Add<TPanel>("Panel1");
    auto* button = Add<TButton>("Button1", panel);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    // Only this first click counts. Each later click has one cause that blocks it: the button
    // disabled, its parent hidden, or its parent disabled. Each cause is undone before the next
    // one is set.
    Event(button, "onclick", "");
    button->SetEnabled(false);
    Event(button, "onclick", "");
    button->SetEnabled(true);
    panel->SetVisible(false);
    Event(button, "onclick", "");
    panel->SetVisible(true);
    panel->SetEnabled(false);
    Event(button, "onclick", "");
    EXPECT_EQ(clicks, 1);
}

TEST_F(Components, CheckBoxClickMovesToTheNextState)
{
    struct Case {
        bool allowGrayed;
        TCheckBoxState from, to;
    };
    // Without AllowGrayed a click swaps Unchecked and Checked, and Grayed goes to Unchecked. With
    // AllowGrayed the cycle is Checked to Grayed to Unchecked. Every case expects OnClick exactly
    // once.
    for (const Case& c : {Case{false, cbUnchecked, cbChecked}, Case{false, cbChecked, cbUnchecked},
                          Case{false, cbGrayed, cbUnchecked}, Case{true, cbChecked, cbGrayed},
                          Case{true, cbGrayed, cbUnchecked}}) {
        // Each case builds a new box with the same name and deletes it at the loop's end, so only
        // one CheckBox1 is on the form at a time.
        auto* box = Add<TCheckBox>("CheckBox1");
        box->SetAllowGrayed(c.allowGrayed);
        box->SetState(c.from);
        int clicks = 0;
        box->OnClick = [&](TObject*) { ++clicks; };
        Event(box, "onclick", "");
        EXPECT_EQ(box->State(), c.to) << c.allowGrayed << " from " << int(c.from);
        EXPECT_EQ(clicks, 1);
        delete box;
    }
}

TEST_F(Components, RadioClickChecksItAndUnchecksItsSiblings)
{
    auto* one = Add<TRadioButton>("Radio1");
    auto* two = Add<TRadioButton>("Radio2");
    one->SetChecked(true);
    int clicks = 0;
    two->OnClick = [&](TObject*) { ++clicks; };
    // The second click on the radio that is already checked changes nothing, so OnClick runs once
    // in all. Both radios have the form as parent, so checking Radio2 unchecks Radio1.
    Event(two, "onclick", "");
    Event(two, "onclick", "");
    EXPECT_TRUE(two->Checked());
    EXPECT_FALSE(one->Checked());
    EXPECT_EQ(clicks, 1);
}

TEST_F(Components, ComboBoxTakesItemIndicesInRangeAndTypedTextsWhereAllowed)
{
    struct Case {
        TComboBoxStyle style;
        std::string value;
        int index;
        std::string text;
    };
    // Starts at item 0, "Red".
    for (const Case& c : {
             // "%23" decodes to "#", and "#2" picks item index 2. An index past the last item, a
             // negative one or a non-number leaves item 0 selected. Any other value is matched
             // against the item texts.
             Case{csDropDownList, "%232", 2, "Blue"},
             Case{csDropDownList, "%233", 0, "Red"},    // past the last item
             Case{csDropDownList, "%23-1", 0, "Red"},
             Case{csDropDownList, "%23x", 0, "Red"},
             Case{csDropDownList, "Green", 1, "Green"},  // an item's text
             Case{csDropDownList, "Mauve", 0, "Red"},   // no item: not offered
             Case{csDropDown, "Mauve", -1, "Mauve"},
         }) {
        auto* box = Add<TComboBox>("ComboBox1");
        box->SetStyle(c.style);
        for (const char* item : {"Red", "Green", "Blue"}) box->Items().Add(item);
        box->SetItemIndex(0);
        int changes = 0;
        box->OnChange = [&](TObject*) { ++changes; };
        Event(box, "onchange", c.value);
        EXPECT_EQ(box->ItemIndex(), c.index) << c.value;
        EXPECT_EQ(box->Text(), c.text) << c.value;
        // The cases that leave index 0 are exactly those where nothing changed, so they expect no
        // OnChange; every other case expects one.
        EXPECT_EQ(changes, c.index == 0 ? 0 : 1) << c.value;
        delete box;
    }
}

TEST_F(Components, ListBoxSelectsOnlyIndicesInsideItsItems)
{
    auto* list = Add<TListBox>("ListBox1");
    for (const char* item : {"a", "b", "c"}) list->Items().Add(item);
    // Out of range, negative, empty, trailing junk and a number too large for an int are all
    // refused, so nothing becomes selected (-1).
    for (const char* bad : {"3", "-1", "", "1x", "99999999999999999999"}) {
        Event(list, "onclick", bad);
        EXPECT_EQ(list->ItemIndex(), -1) << bad;
    }
    Event(list, "onclick", "2");
    EXPECT_EQ(list->ItemIndex(), 2);

    // With MultiSelect a click toggles the row.
    list->SetMultiSelect(true);
    // The test expects row 2, selected by the earlier single click, to end unselected after this
    // second click on it, while row 0 becomes selected.
    Event(list, "onclick", "0");
    Event(list, "onclick", "2");
    EXPECT_TRUE(list->Selected(0));
    EXPECT_FALSE(list->Selected(2));
}

TEST_F(Components, GridCellClickMovesTheCurrentCellOutsideTheFixedOnes)
{
    auto* grid = Add<TStringGrid>("Grid1");
    grid->SetColCount(4);
    grid->SetRowCount(3);
    std::vector<std::string> clicked;
    grid->OnClick = [&](TObject*) { clicked.push_back(std::to_string(grid->Col()) + "," + std::to_string(grid->Row())); };
    // With 4 columns and 3 rows, the ignored values cover column 0 and row 0 (the fixed ones
    // here), column 4 and row 3 (past the end), a negative number, the wrong separator, a missing
    // part and non-numbers.
    for (const char* ignored : {"0,1", "1,0", "4,1", "1,3", "-1,1", "1;2", "1,", ",1", "a,b"}) Event(grid, "onclick", ignored);
    // "%2C" decodes to ",", which selects column 3, row 2, and gives the only recorded click.
    Event(grid, "onclick", "3%2C2");
    EXPECT_EQ(clicked, std::vector<std::string>{"3,2"});

    // A cell OnSelectCell refuses stays unselected, and is no click.
    grid->OnSelectCell = [](TObject*, int col, int, bool& can) { can = col != 2; };
    // OnSelectCell refuses column 2, so Col stays 3 and OnClick does not run.
    Event(grid, "onclick", "2,1");
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(Components, PageControlActivatesAUsableSheetByName)
{
    auto* pages = Add<TPageControl>("Pages1");
    std::vector<TTabSheet*> sheets;
    for (const char* name : {"First", "Second", "Hidden", "Off"}) {
        auto* sheet = new TTabSheet(FForm.get());
        sheet->SetName(name);
        sheet->SetPageControl(pages);
        sheets.push_back(sheet);
    }
    sheets[2]->SetTabVisible(false);
    sheets[3]->SetEnabled(false);
    // A sheet whose tab is hidden, a disabled sheet, an unknown name and an empty value are all
    // ignored, so the first sheet stays active.
    for (const char* ignored : {"Hidden", "Off", "Nowhere", ""}) Event(pages, "onchange", ignored);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    // "second" activates "Second", so names are matched without regard to case.
    Event(pages, "onchange", "second");
    EXPECT_EQ(pages->ActivePage(), sheets[1]);

    // OnChanging clears allow, which keeps the current page even for a valid name.
    pages->OnChanging = [](TObject*, bool& allow) { allow = false; };
    Event(pages, "onchange", "First");
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
}

TEST_F(Components, NumbersAreTakenWithinBoundsAndMalformedOnesIgnored)
{
    auto* track = Add<TTrackBar>("Track1");
    track->SetMax(20);
    Event(track, "onchange", "7");
    EXPECT_EQ(track->Position(), 7);
    // Past Max, the trackbar is set to 20 rather than ignoring the value. "7.5" and "1e3" are not
    // whole numbers and change nothing.
    Event(track, "onchange", "99");
    EXPECT_EQ(track->Position(), 20);
    Event(track, "onchange", "7.5");
    Event(track, "onchange", "1e3");
    EXPECT_EQ(track->Position(), 20);

    auto* spin = Add<TSpinEdit>("Spin1");
    spin->SetMinValue(1);
    spin->SetMaxValue(5);
    Event(spin, "onchange", "4");
    EXPECT_EQ(spin->Value(), 4);
    Event(spin, "onchange", "");
    // Unlike the trackbar, the spin edit ignores an empty value and one too large for an int,
    // keeping 4.
    Event(spin, "onchange", "9999999999");
    EXPECT_EQ(spin->Value(), 4);
}

TEST_F(Components, DatePickerTakesRealDatesAndTimesOnly)
{
    auto* picker = Add<TDateTimePicker>("Date1");
    picker->SetDateTime(EncodeDate(2020, 1, 1) + EncodeTime(10, 0, 0, 0));
    // Each value is refused: 29 February in 2023, which is not a leap year; month 13; an
    // incomplete date; trailing junk; a bare time while Kind is a date; an empty value; and a
    // negative year.
    for (const char* ignored : {"2023-02-29", "2024-13-01", "2024-1", "2024-01-01x", "12:30:05", "", "-1-01-01"})
        Event(picker, "onchange", ignored);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", picker->DateTime()), "2020-01-01 10:00");
    // A date alone replaces only the date part; the 10:00 time of day is kept.
    Event(picker, "onchange", "2024-02-29");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", picker->DateTime()), "2024-02-29 10:00");

    picker->SetKind(dtkTime);
    // In time mode, hour 25 is refused. "%3A" decodes to ":", and 13:45:30 replaces only the time,
    // keeping 29 February 2024.
    Event(picker, "onchange", "25:00:00");
    Event(picker, "onchange", "13%3A45%3A30");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", picker->DateTime()), "2024-02-29 13:45:30");
}

TEST_F(Components, MenuPathsClickOnlyItemsTheUserCouldReach)
{
    auto* menu = Add<TMainMenu>("Menu1");
    std::vector<std::string> clicked;
    const auto item = [&](TMenuItem* parent, const std::string& caption) {
        auto* it = new TMenuItem(menu);
        it->SetCaption(caption);
        // The lambda captures caption by value, so each item records its own caption; clicked is
        // captured by reference.
        it->OnClick = [&clicked, caption](TObject*) { clicked.push_back(caption); };
        parent->Add(it);
        return it;
    };
    TMenuItem* file = item(menu->Items(), "File");
    item(file, "Open");
    item(file, "Save")->SetEnabled(false);
    TMenuItem* off = item(menu->Items(), "Off");
    off->SetEnabled(false);
    item(off, "Inside");
    // A path is the top-level index, then "-" and the child index. Every value here misses: "0-1"
    // is the disabled Save, "0-2" and "2" do not exist, "1-0" lies under the disabled Off, and the
    // rest are malformed.
    for (const char* ignored : {"0-1", "0-2", "1-0", "2", "0-", "-0", "x", ""}) Event(menu, "onclick", ignored);
    EXPECT_TRUE(clicked.empty());
    Event(menu, "onclick", "0-0");
    EXPECT_EQ(clicked, std::vector<std::string>{"Open"});
}

TEST_F(Components, UploadTakesTheBareFileNameAndReportsTheUpload)
{
    auto* upload = Add<TFileUpload>("Upload1");
    std::vector<std::string> seen;
    upload->OnFileChosen = [&](TObject*) { seen.push_back("chosen " + upload->FileName()); };
    upload->OnUploaded = [&](TObject*) { seen.push_back("uploaded " + upload->FileName()); };
    // The value decodes to "C:\fakepath\résumé.txt". %E9 becomes U+00E9 in UTF-8, and only the
    // part after the last backslash is kept as FileName. OnFileChosen runs.
    Event(upload, "getfilename", "C%3A%5Cfakepath%5Cr%E9sum%E9.txt");
    // A "failed" upload adds nothing to seen; only "success" runs OnUploaded.
    Event(upload, "onenddock", "failed");
    Event(upload, "onenddock", "success");
    EXPECT_EQ(seen, (std::vector<std::string>{"chosen r\u00E9sum\u00E9.txt", "uploaded r\u00E9sum\u00E9.txt"}));
}

// A timer that runs in the page (moved there by the page builder) reads as
// enabled to app code, which can stop it; ticks of a stopped timer are
// dropped.
TEST_F(Components, TimerTicksRunOnTimerUntilTheAppStopsIt)
{
    auto* timer = Add<TTimer>("Timer1");
    auto* stop = Add<TButton>("Stop");
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    // Enabled false with DesignInfo 1 is the state of a timer that runs in the page.
    timer->SetEnabled(false);
    timer->SetDesignInfo(1);

    // A tick from the page runs OnTimer but leaves both Enabled and DesignInfo as they were.
    Event(timer, "ontimer", "");
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->DesignInfo(), 1);

    bool seenEnabled = false;
    stop->OnClick = [&](TObject*) {
        // Inside app code the timer reads as enabled. Disabling it there sets DesignInfo to 0, and
        // the next tick is then dropped.
        seenEnabled = timer->Enabled();
        timer->SetEnabled(false);
    };
    Event(stop, "onclick", "");
    EXPECT_TRUE(seenEnabled);
    EXPECT_EQ(timer->DesignInfo(), 0);
    Event(timer, "ontimer", "");
    EXPECT_EQ(ticks, 1);

    // Enabled again by app code, it goes back to the page.
    stop->OnClick = [&](TObject*) { timer->SetEnabled(true); };
    // Enabling it again in app code puts it back in the page state: Enabled reads false and
    // DesignInfo is 1 again.
    Event(stop, "onclick", "");
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->DesignInfo(), 1);
}

TEST_F(Components, TreeActsOnlyOnNodesTheUserCouldSee)
{
    auto* tree = Add<TTreeView>("Tree1");
    TTreeNode* top = tree->Items().Add(nullptr, "top");
    TTreeNode* child = tree->Items().AddChild(top, "child");
    TTreeNode* grandchild = tree->Items().AddChild(child, "grandchild");
    int clicks = 0;
    tree->OnClick = [&](TObject*) { ++clicks; };
    const auto id = [](TTreeNode* node) { return std::to_string(node->ItemId()); };

    // Hidden below a collapsed node, unknown, or no number: nothing happens.
    for (const std::string& value : {id(child), id(grandchild), std::string("999"), std::string("x"), std::string()}) {
        Event(tree, "onclick", value);
        Event(tree, "onexpand", value);
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(child->Expanded());

    // Expanding top makes child visible, so the next click on it selects it and runs OnClick.
    Event(tree, "onexpand", id(top));
    EXPECT_TRUE(top->Expanded());
    Event(tree, "onclick", id(child));
    EXPECT_EQ(tree->Selected(), child);
    EXPECT_EQ(clicks, 1);
    Event(tree, "oncollapse", id(top));
    EXPECT_FALSE(top->Expanded());

    // The app may refuse: the state stays, and OnClick still runs.
    tree->OnChanging = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
    tree->OnExpanding = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
    // OnChanging refuses the new selection, yet OnClick still runs, so clicks goes to 2 while
    // Selected stays child. OnExpanding keeps top collapsed.
    Event(tree, "onclick", id(top));
    Event(tree, "onexpand", id(top));
    EXPECT_EQ(tree->Selected(), child);
    EXPECT_FALSE(top->Expanded());
    EXPECT_EQ(clicks, 2);

    tree->SetEnabled(false);
    // Once the tree is disabled, a click does nothing, not even OnClick.
    Event(tree, "onclick", id(top));
    EXPECT_EQ(clicks, 2);
}

}  // namespace
