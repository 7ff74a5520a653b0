/*
 * Exercises the object model: class-name chains, ownership and parenting that decide who frees
 * whom, the Screen's form list and handles, closing and releasing forms, timers, colours, string
 * lists, menus, events, shared fonts and change stamps. The ownership tests count destructions in
 * a shared counter, which each of them resets first. Tests that post or schedule work create a
 * TManualExecutor and drive it with RunPosted or Advance. This lets a test check state both before
 * and after the queued work runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include <quibo/Quibo.h>

#include "ManualExecutor.h"

namespace {
// Counts destructions, to see who frees whom.
int Destroyed = 0;

// Counts its own destruction so a test can tell how many controls were freed, and by whom.
class TCounted : public TControl {
    QB_CLASS(TCounted, TControl)
    using TControl::TControl;
    ~TCounted() override { ++Destroyed; }
};

class TCountedBox : public TWinControl {
    QB_CLASS(TCountedBox, TWinControl)
    using TWinControl::TWinControl;
    ~TCountedBox() override { ++Destroyed; }
};

class TForm1 : public TForm {
    QB_CLASS(TForm1, TForm)
    using TForm::TForm;
};

// Follows ClassInfo through each Parent link until it is null, collecting names from the most
// derived class to the root.
std::vector<std::string> Chain(const TObject& object)
{
    std::vector<std::string> names;
    for (auto* info = object.ClassInfo(); info; info = info->Parent) names.emplace_back(info->Name);
    return names;
}
}  // namespace

// One QB_CLASS line gives both the run-time name and the parent. InheritsFrom matches names along
// that chain, so TForm1 is a TWinControl but not a TGraphicControl, and TTimer's chain has no
// control levels.
TEST(ClassNames, OneLineDeclaresNameAndParentChain)
{
    TForm1 form(nullptr);
    EXPECT_EQ(form.ClassName(), "TForm1");
    EXPECT_STREQ(form.ClassParent()->Name, "TForm");
    EXPECT_EQ(Chain(form), (std::vector<std::string>{"TForm1", "TForm", "TWinControl", "TControl", "TComponent", "TObject"}));
    EXPECT_TRUE(form.InheritsFrom("TWinControl"));
    EXPECT_FALSE(form.InheritsFrom("TGraphicControl"));
    EXPECT_EQ(Chain(TTimer(nullptr)), (std::vector<std::string>{"TTimer", "TComponent", "TObject"}));
    EXPECT_EQ(Chain(TGraphicControl(nullptr)), (std::vector<std::string>{"TGraphicControl", "TControl", "TComponent", "TObject"}));
}

// Children join the owner in creation order, so b sits at index 1. Deleting b directly must drop
// it from the owner's list, leaving two entries with a at index 0. Destroyed then ends at exactly
// 3: b once, then a and the unnamed third when the owner goes.
TEST(Ownership, OwnerFreesWhatItOwnsAndForgetsWhatIsFreedElsewhere)
{
    Destroyed = 0;
    auto* owner = new TComponent(nullptr);
    auto* a = new TCounted(owner);
    auto* b = new TCounted(owner);
    new TCounted(owner);
    a->SetName("Alpha");
    EXPECT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(b->ComponentIndex(), 1);

    delete b;  // freed by someone else: the owner must not free it again
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);

    delete owner;
    EXPECT_EQ(Destroyed, 3);
}

// Names are compared whole but without regard to case, so Edit10 does not match Edit1. An empty
// name finds nothing even though an unnamed child exists.
TEST(Ownership, FindComponentIgnoresCaseAndEmptyNames)
{
    TComponent owner(nullptr);
    auto* edit = new TControl(&owner);
    edit->SetName("Edit1");
    new TControl(&owner);  // unnamed
    EXPECT_EQ(owner.FindComponent("edit1"), edit);
    EXPECT_EQ(owner.FindComponent("EDIT1"), edit);
    EXPECT_EQ(owner.FindComponent("Edit10"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

// All three are owned by the stack owner but parented in a chain, box over inner over leaf.
// Deleting box alone destroys all three because a parent frees its child controls. Each
// destruction also leaves the owner's list, so it ends empty and the owner has nothing left to
// free.
TEST(Ownership, ParentFreesChildControlsItDoesNotOwn)
{
    Destroyed = 0;
    TComponent owner(nullptr);
    auto* box = new TCountedBox(&owner);
    auto* inner = new TCountedBox(&owner);
    auto* leaf = new TCounted(&owner);
    inner->SetParent(box);
    leaf->SetParent(inner);
    EXPECT_EQ(box->ControlCount(), 1);
    EXPECT_EQ(inner->Controls(0), leaf);

    delete box;
    EXPECT_EQ(Destroyed, 3);
    EXPECT_EQ(owner.ComponentCount(), 0);
}

// SetParent detaches from the old parent and appends to the new one, so a lands after b at index 1
// and first is left empty.
TEST(Ownership, ReparentingMovesControlToEndOfNewParent)
{
    TComponent owner(nullptr);
    auto* first = new TWinControl(&owner);
    auto* second = new TWinControl(&owner);
    auto* a = new TControl(&owner);
    auto* b = new TControl(&owner);
    a->SetParent(first);
    b->SetParent(second);
    a->SetParent(second);
    EXPECT_EQ(first->ControlCount(), 0);
    ASSERT_EQ(second->ControlCount(), 2);
    EXPECT_EQ(second->Controls(1), a);
    EXPECT_EQ(a->Parent(), second);
}

TEST(Controls, CaptionAndTextAreOneText)
{
    TControl control(nullptr);
    control.SetCaption("Hello");
    EXPECT_EQ(control.Text(), "Hello");
    control.SetText("World");
    EXPECT_EQ(control.Caption(), "World");
}

// Two hundred forms stay alive at once, so no handle can be reused. Each handle must lie strictly
// between 0 and 2^53, the integers a double holds exactly. The set matches the form count only if
// all handles differ.
TEST(Forms, HandlesArePositiveUniqueBelowTwoToThe53)
{
    std::vector<std::unique_ptr<TForm>> forms;
    std::set<std::int64_t> handles;
    for (int i = 0; i < 200; ++i) {
        forms.push_back(std::make_unique<TForm>(nullptr));
        const auto handle = forms.back()->Handle();
        EXPECT_GT(handle, 0);
        EXPECT_LT(handle, std::int64_t{1} << 53);
        handles.insert(handle);
    }
    EXPECT_EQ(handles.size(), forms.size());
}

// Screen may already list forms from other tests, so indices count from before. Freeing b shifts c
// into b's slot and makes b's handle unknown to FindForm, as -1 is.
TEST(Forms, ScreenListsFormsInCreationOrderAndFindsThemByHandle)
{
    const int before = Screen->FormCount();
    auto* a = new TForm(nullptr);
    auto* b = new TForm1(nullptr);
    auto* c = new TForm(nullptr);
    ASSERT_EQ(Screen->FormCount(), before + 3);
    EXPECT_EQ(Screen->Forms(before + 1), b);

    const auto handleB = b->Handle();
    delete b;
    EXPECT_EQ(Screen->FormCount(), before + 2);
    EXPECT_EQ(Screen->Forms(before + 1), c);
    EXPECT_EQ(Screen->FindForm(handleB), nullptr);
    EXPECT_EQ(Screen->FindForm(c->Handle()), c);
    EXPECT_EQ(Screen->FindForm(-1), nullptr);
    delete a;
    delete c;
    EXPECT_EQ(Screen->FormCount(), before);
}

// A form owned by a component is freed with that owner and must leave the Screen list too.
TEST(Forms, OwnedFormLeavesScreenWhenOwnerIsFreed)
{
    const int before = Screen->FormCount();
    auto* owner = new TComponent(nullptr);
    auto* form = new TForm(owner);
    const auto handle = form->Handle();
    delete owner;
    EXPECT_EQ(Screen->FormCount(), before);
    EXPECT_EQ(Screen->FindForm(handle), nullptr);
}

// With the default border, the outer size exceeds the client size, and the vertical frame must
// exceed the horizontal one: a Width of 416 needs a Height above 316. Under bsNone the outer size
// equals the client size.
TEST(Forms, ClientSizeFollowsBorderStyle)
{
    TForm form(nullptr);
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    EXPECT_EQ(form.ClientWidth(), 400);
    EXPECT_GT(form.Width(), 400);
    EXPECT_GT(form.Height(), form.Width() - 400 + 300);
    form.SetBorderStyle(bsNone);
    EXPECT_EQ(form.ClientWidth(), 400);
    EXPECT_EQ(form.Width(), 400);
    EXPECT_EQ(form.Height(), 300);
}

TEST(Forms, ShowRunsOnShowOnce)
{
    TForm form(nullptr);
    int shown = 0;
    form.OnShow = [&](TObject* sender) {
        EXPECT_EQ(sender, &form);
        ++shown;
    };
    EXPECT_FALSE(form.Visible());
    form.Show();
    form.Show();
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(shown, 1);
}

// One closing scenario: what OnCloseQuery answers, what OnClose sets the action to, whether the
// form is visible after Close, and whether the posted work then frees it.
struct CloseCase {
    const char* name;
    bool canClose;
    TCloseAction action;
    bool visibleAfter;
    bool freedAfterLoop;
};

class FormClose : public ::testing::TestWithParam<CloseCase> {};

// Close asks OnCloseQuery first and calls OnClose only when allowed, offering caHide. The form is
// still listed right after Close whatever the action. Only caFree leads to its removal, once the
// executor runs posted work; in the other cases the test deletes it. A refusal and caNone both
// leave it visible.
TEST_P(FormClose, CloseQueryAndActionDecide)
{
    const auto& c = GetParam();
    TManualExecutor loop;
    auto* form = new TForm(nullptr);
    const auto handle = form->Handle();
    form->Show();
    int closeCalls = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = c.canClose; };
    form->OnClose = [&](TObject*, TCloseAction& action) {
        EXPECT_EQ(action, caHide);
        action = c.action;
        ++closeCalls;
    };
    form->Close();
    EXPECT_EQ(closeCalls, c.canClose ? 1 : 0);
    EXPECT_EQ(form->Visible(), c.visibleAfter);
    EXPECT_EQ(Screen->FindForm(handle), form) << "never freed inside Close";
    loop.RunPosted();
    EXPECT_EQ(Screen->FindForm(handle) == nullptr, c.freedAfterLoop);
    if (!c.freedAfterLoop) delete form;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormClose,
                         ::testing::Values(CloseCase{"refused", false, caHide, true, false},
                                           CloseCase{"hide", true, caHide, false, false},
                                           CloseCase{"none", true, caNone, true, false},
                                           CloseCase{"free", true, caFree, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two Release calls post work for a form the test deletes before the loop runs. Running that work
// afterwards must free nothing and leave the form count unchanged.
TEST(Forms, ReleaseOfFormFreedMeanwhileDoesNothing)
{
    TManualExecutor loop;
    auto* form = new TForm(nullptr);
    form->Release();
    form->Release();
    delete form;  // the server frees it before the loop runs
    const int before = Screen->FormCount();
    loop.RunPosted();
    EXPECT_EQ(Screen->FormCount(), before);
}

TEST(Application, ProcessMessagesRunsQueuedWork)
{
    TManualExecutor loop;
    int ran = 0;
    loop.Post([&] { ++ran; });
    Application->ProcessMessages();
    EXPECT_EQ(ran, 1);
}

// A new timer is enabled. With a 100 ms interval, advancing 350 ms passes 100, 200 and 300, giving
// three calls. Disabling takes the timer out of the executor. Deleting a timer whose interval was
// just made non-zero must also leave none scheduled.
TEST(Timer, FiresWhileEnabledAndStopsWhenDisabledOrFreed)
{
    TManualExecutor loop;
    int fired = 0;
    auto* timer = new TTimer(nullptr);
    timer->SetInterval(100);
    timer->OnTimer = [&](TObject*) { ++fired; };
    loop.Advance(std::chrono::milliseconds(350));
    EXPECT_EQ(fired, 3);

    timer->SetEnabled(false);
    loop.Advance(std::chrono::milliseconds(500));
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(loop.TimerCount(), 0u);

    timer->SetEnabled(true);
    timer->SetInterval(0);  // an interval of 0 never fires
    loop.Advance(std::chrono::milliseconds(500));
    EXPECT_EQ(fired, 3);

    timer->SetInterval(50);
    delete timer;
    EXPECT_EQ(loop.TimerCount(), 0u);
}

// TColor keeps red in the low byte and blue in the high one, so clRed resolves to 0x0000FF. System
// colours such as clBtnFace resolve to fixed values, while plain values and clNone pass through.
TEST(Colors, SystemColoursResolveOthersPassThrough)
{
    struct Case {
        TColor in, out;
    } cases[] = {
        {clRed, 0x0000FF},
        {clWhite, 0xFFFFFF},
        {0x123456, 0x123456},
        {clBtnFace, 0xF0F0F0},
        {clWindow, 0xFFFFFF},
        {clWindowText, 0x000000},
        {clHighlight, 0xD77800},
        {clNone, clNone},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorToRGB(c.in), c.out) << std::hex << c.in;
}

// System colours resolve first, then the bytes reverse into #RRGGBB. For example, 0x0A0B0C has red
// 0x0C and blue 0x0A and prints #0C0B0A, and clHighlight, 0xD77800, prints #0078D7.
TEST(Colors, HtmlIsRedGreenBlueInUpperCaseHex)
{
    const std::pair<TColor, const char*> cases[] = {
        {clRed, "#FF0000"}, {clBlue, "#0000FF"}, {0x0A0B0C, "#0C0B0A"}, {0xABCDEF, "#EFCDAB"},
        {clBlack, "#000000"}, {clWindow, "#FFFFFF"}, {0xA0B0C0, "#C0B0A0"}, {clBtnFace, "#F0F0F0"}, {clHighlight, "#0078D7"},
    };
    for (const auto& [color, text] : cases) EXPECT_EQ(ColorToHtml(color), text) << std::hex << color;
}

TEST(ShiftState, SetOperations)
{
    TShiftState shift{ssShift, ssCtrl};
    EXPECT_TRUE(shift.Contains(ssCtrl));
    EXPECT_FALSE(shift.Contains(ssAlt));
    shift.Exclude(ssShift);
    EXPECT_EQ(shift, TShiftState{ssCtrl});
    EXPECT_TRUE(TShiftState{}.Empty());
}

// Lines split at CR LF, LF or a lone CR, and Text ends every line, the last included, with CR LF.
// An empty line between two breaks is kept, while a trailing break adds none, so there are three
// lines. IndexOf ignores case, and deleting index 3 of three lines throws.
TEST(Strings, TextJoinsWithCrLfAndSplitsAnyLineBreak)
{
    TStrings lines;
    lines.SetText("one\r\ntwo\nthree\rfour");
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[3], "four");
    EXPECT_EQ(lines.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
    lines.SetText("a\r\n\r\nb\r\n");
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines.IndexOf("B"), 2);
    EXPECT_THROW(lines.Delete(3), std::out_of_range);
}

// Items are owned by owner but linked into a tree under the menu's root. Find searches that tree
// without regard to case, and Click on a disabled item skips OnClick. Deleting file frees open
// with it, leaving only the menu in the owner's list.
TEST(Menus, ItemsFormATreeFreedWithItsRoot)
{
    TComponent owner(nullptr);
    auto* menu = new TMainMenu(&owner);
    auto* file = new TMenuItem(&owner);
    file->SetName("File1");
    auto* open = new TMenuItem(&owner);
    open->SetName("Open1");
    menu->Items()->Add(file);
    file->Add(open);
    int clicks = 0;
    open->OnClick = [&](TObject*) { ++clicks; };
    EXPECT_EQ(menu->Items()->Find("open1"), open);
    open->Click();
    open->SetEnabled(false);
    open->Click();
    EXPECT_EQ(clicks, 1);

    delete file;  // takes its sub-item with it
    EXPECT_EQ(menu->Items()->Count(), 0);
    EXPECT_EQ(owner.FindComponent("Open1"), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

// While any TFormHold lives, Release does not free the form, even when the loop runs inside the
// holds. When the last hold ends, the free is left to the loop, so the form stays listed until the
// next RunPosted.
TEST(Forms, ReleaseWaitsForTheLastHold)
{
    TManualExecutor loop;
    auto* form = new TForm(nullptr);
    const auto handle = form->Handle();
    {
        TFormHold outer(form);
        {
            TFormHold inner(form);
            form->Release();
            loop.RunPosted();  // an app pumping the loop inside its handler
            EXPECT_EQ(Screen->FindForm(handle), form);
        }
        loop.RunPosted();
        EXPECT_EQ(Screen->FindForm(handle), form);
    }
    EXPECT_EQ(Screen->FindForm(handle), form) << "freed by the loop, not inside the hold's end";
    loop.RunPosted();
    EXPECT_EQ(Screen->FindForm(handle), nullptr);
}

// Events are assigned, tested, copied and called as std::function is; an
// unassigned one holds nothing and reads as an empty function.
TEST(Events, BehaveLikeTheFunctionTheyHold)
{
    TButton button(nullptr);
    EXPECT_FALSE(button.OnClick);
    EXPECT_TRUE(button.OnClick == nullptr);
    EXPECT_THROW(button.OnClick(&button), std::bad_function_call);
    const TNotifyEvent unassigned = button.OnClick;
    EXPECT_FALSE(unassigned);

    std::vector<TObject*> calls;
    button.OnClick = [&](TObject* sender) { calls.push_back(sender); };
    ASSERT_TRUE(button.OnClick);
    button.Click();
    EXPECT_EQ(calls, std::vector<TObject*>{&button});

    // Copies carry the handler, not the event: clearing one leaves the other.
    const TNotifyEvent saved = button.OnClick;
    TButton other(nullptr);
    other.OnClick = button.OnClick;
    button.OnClick = nullptr;
    EXPECT_FALSE(button.OnClick);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(other.OnClick);
    // calls gains &other twice: once from saved, called with &other, and once from other.Click,
    // which passes its own button as sender.
    saved(&other);
    other.Click();
    EXPECT_EQ(calls, (std::vector<TObject*>{&button, &other, &other}));

    // An empty function assigns nothing.
    other.OnClick = TNotifyEvent();
    EXPECT_FALSE(other.OnClick);

    // Handlers with results and out parameters.
    TForm form(nullptr);
    // A handler with a result and an out parameter: with data 7 it sets callHelp and returns true.
    form.OnHelp = [](std::uint16_t, std::intptr_t data, bool& callHelp) {
        callHelp = data > 0;
        return data == 7;
    };
    bool callHelp = false;
    EXPECT_TRUE(form.OnHelp(0, 7, callHelp));
    EXPECT_TRUE(callHelp);
}

// Controls share the default font until one is changed, and a change stays
// with its own control.
TEST(Controls, FontIsSharedUntilChanged)
{
    TLabel first(nullptr), second(nullptr);
    const TLabel& firstView = first;
    const TLabel& secondView = second;
    // Reads go through const views so as to compare the stock font without changing anything.
    // Changes made through first's non-const Font leave second on size 8 and not bold.
    EXPECT_EQ(&firstView.Font(), &secondView.Font());
    EXPECT_EQ(firstView.Font().Name(), "Tahoma");
    EXPECT_EQ(firstView.Font().Size(), 8);

    first.Font().SetSize(16);
    first.Font().SetStyle(TFontStyle::fsBold, true);
    EXPECT_EQ(firstView.Font().Size(), 16);
    EXPECT_TRUE(firstView.Font().HasStyle(TFontStyle::fsBold));
    EXPECT_EQ(secondView.Font().Size(), 8);
    EXPECT_FALSE(secondView.Font().HasStyle(TFontStyle::fsBold));
    // A new control still starts from the stock font.
    TLabel third(nullptr);
    EXPECT_EQ(std::as_const(third).Font().Size(), 8);
}

// Each change stamps the component whose page text it alters, and only
// changes that belong to no component are counted apart.
TEST(Changes, StampTheComponentTheyBelongTo)
{
    // Each case records the clock, makes one change, and expects the listed component's stamp to
    // pass that clock with no untracked change counted. The stamped component need not be the one
    // changed: a renamed memo stamps its parent panel, a new child stamps the panel it joins, and
    // any menu item, however deep, stamps the main menu. A font reference taken before the change
    // still stamps its memo.
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* memo = new TMemo(&form);
    memo->SetParent(panel);
    auto* menu = new TMainMenu(&form);
    auto* item = new TMenuItem(menu);
    menu->Items()->Add(item);
    auto* sub = new TMenuItem(menu);
    item->Add(sub);

    const struct {
        const char* What;
        std::function<void()> Change;
        TComponent* Stamped;
    } cases[] = {
        {"read-only", [&] { memo->SetReadOnly(true); }, memo},
        {"memo lines", [&] { memo->Lines().Add("x"); }, memo},
        {"memo lines replaced", [&] { memo->Lines() = TStrings(); }, memo},
        {"font", [&] { memo->Font().SetSize(20); }, memo},
        {"font held on to", [&, &font = memo->Font()] { font.SetColor(clRed); }, memo},
        {"font copied in", [&] { memo->Font() = TFont(); }, memo},
        {"name shown by the parent", [&] { memo->SetName("Memo2"); }, panel},
        {"new child", [&] { (new TLabel(&form))->SetParent(panel); }, panel},
        {"deep menu item", [&] { sub->SetCaption("Open"); }, menu},
        {"menu item added", [&] { sub->Add(new TMenuItem(menu)); }, menu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::uint64_t clock = qbChangeClock(), untracked = qbUntrackedChangeCount();
        c.Change();
        EXPECT_GT(c.Stamped->ChangeStamp(), clock);
        EXPECT_EQ(qbUntrackedChangeCount(), untracked);
    }

    // Visibility and colour (which a panel shows unless given its own)
    // reach the children; other changes of the parent do not.
    const std::uint64_t clock = qbChangeClock();
    // A caption is not among the changes that reach children, so the panel's context stamp stays
    // at or below clock.
    panel->SetCaption("Strip");
    EXPECT_LE(panel->ContextStamp(), clock);
    form.SetColor(clBlue);
    EXPECT_GT(form.ContextStamp(), clock);
    // The panel has no colour of its own, so it shows the form's clBlue.
    EXPECT_EQ(panel->Color(), clBlue);
    const std::uint64_t enabling = qbChangeClock();
    panel->SetEnabled(false);
    EXPECT_GT(panel->ContextStamp(), enabling);

    // A font of no control names none.
    const std::uint64_t untracked = qbUntrackedChangeCount();
    // This font belongs to no control, so its change has no component to stamp and raises the
    // untracked count instead.
    TFont loose;
    loose.SetSize(12);
    EXPECT_GT(qbUntrackedChangeCount(), untracked);
}
