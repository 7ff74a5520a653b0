/*
 * Tests the status helpers: qbUptimeText, qbStatusCaption, qbRoundHalfEven and mainly
 * qbSweepSessions, which frees session forms whose deadline lies below the elapsed seconds. The
 * Sweep fixture makes session forms by setting screen snap and storing the deadline in the snap
 * buffer. It records their handles for TearDown and runs the sweep with a clock, a trace sink and
 * a report sink it owns. Whether a form is alive is read from the global Screen list, which the
 * last test shows keeps creation order as forms are freed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include <quibo/Forms.h>

#include "Status.h"

// Under 60 s whole seconds are cut, not rounded (59.99 gives 59); from 60 to 3599 whole minutes;
// from 3600 hours with one decimal, so 5400 gives 1.5.
TEST(Uptime, SecondsMinutesHours)
{
    struct Case {
        double elapsed;
        const char* text;
    } cases[] = {
        {0, "持续 0 秒"},          {59, "持续 59 秒"},        {59.99, "持续 59 秒"},
        {60, "持续 1 分钟"},        {3599, "持续 59 分钟"},     {3600, "持续 1.0 小时"},
        {5400, "持续 1.5 小时"},    {3600 * 25 + 0.5, "持续 25.0 小时"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbUptimeText(c.elapsed), c.text) << c.elapsed;
    // A false second argument switches to the English wording.
    EXPECT_EQ(qbUptimeText(59.99, false), "Up 59 s");
    EXPECT_EQ(qbUptimeText(3599, false), "Up 59 min");
    EXPECT_EQ(qbUptimeText(5400, false), "Up 1.5 h");
}

// The caption's count is the argument minus one: 2 gives 1, 4 gives 3.
TEST(StatusCaption, CountsFormsButTheConsole)
{
    EXPECT_EQ(qbStatusCaption(2), "Quibo Server --- Count : 1");
    EXPECT_EQ(qbStatusCaption(4), "Quibo Server --- Count : 3");
}

// Only exact halves go to the even neighbour: 1.5 and 2.5 both give 2, -0.5 gives 0. 600.49 is no
// tie and rounds down to 600.
TEST(RoundHalfEven, HalvesGoToEven)
{
    struct Case {
        double in;
        int out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {99.5, 100}, {98.5, 98}, {600.49, 600}, {-0.5, 0}};
    for (const auto& c : cases) EXPECT_EQ(qbRoundHalfEven(c.in), c.out) << c.in;
}

namespace {
// Session forms with deadlines and a clock the test sets.
class Sweep : public ::testing::Test {
protected:
    // The handle is recorded rather than the pointer, so TearDown can still ask Screen for the
    // form after a sweep may have freed it.
    TForm* Session(const std::string& caption, int deadline)
    {
        auto* form = new TForm(nullptr);
        form->SetCaption(caption);
        form->SetScreenSnap(true);
        form->SetSnapBuffer(deadline);
        FHandles.push_back(form->Handle());
        return form;
    }

    void Run()
    {
        // The clock, trace and report callbacks are passed in that order; they capture this, so
        // the sweep reads Elapsed as it is at the call.
        qbSweepSessions({[this] { return Elapsed; }, [this](const std::string& line) { Traces.push_back(line); },
                         [this](const std::string& text) { Reports.push_back(text); }});
    }

    // Compares pointers only, without dereferencing, so it can be asked about a form the sweep has
    // already freed.
    bool Alive(TForm* form) const
    {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i) == form) return true;
        return false;
    }

    void TearDown() override
    {
        // FindForm gives null for a form already freed, and deleting null does nothing, so swept
        // forms are not freed twice.
        for (auto handle : FHandles) delete Screen->FindForm(handle);
    }

    double Elapsed = 0;
    std::vector<std::string> Traces, Reports;
    std::vector<std::int64_t> FHandles;
};
}  // namespace

TEST_F(Sweep, FreesOnlySessionFormsPastTheirDeadlineLastFirst)
{
    auto* plain = new TForm(nullptr);  // not a session: never swept
    FHandles.push_back(plain->Handle());
    auto* equal = Session("Equal", 700);
    auto* early = Session("Early", 699);
    auto* later = Session("Later", 650);
    Elapsed = 700.0;  // a deadline equal to the elapsed seconds keeps its form
    Run();
    EXPECT_TRUE(Alive(plain));
    EXPECT_TRUE(Alive(equal));
    EXPECT_FALSE(Alive(early));
    EXPECT_FALSE(Alive(later));
    // Later was made last and is traced first: the sweep walks from the newest form. Each trace
    // reads name, rounded elapsed seconds, then deadline.
    EXPECT_EQ(Traces, (std::vector<std::string>{"[Destroy] : Later when 700 , 650", "[Destroy] : Early when 700 , 699"}));
}

TEST_F(Sweep, StrictlyBelowOnUnroundedSeconds)
{
    auto* form = Session("F", 700);
    Elapsed = 700.4;  // rounds to 700 in the trace, but is past the deadline
    Run();
    EXPECT_FALSE(Alive(form));
    EXPECT_EQ(Traces, (std::vector<std::string>{"[Destroy] : F when 700 , 700"}));
}

TEST_F(Sweep, TraceRoundsHalvesToEven)
{
    Session("A", 10);
    Elapsed = 100.5;
    Run();
    Session("B", 10);
    Elapsed = 101.5;
    Run();
    // 100.5 rounds to 100 and 101.5 to 102; A is freed by the first run, so the second run traces
    // only B.
    EXPECT_EQ(Traces, (std::vector<std::string>{"[Destroy] : A when 100 , 10", "[Destroy] : B when 102 , 10"}));
}

// A refused close, a throwing OnClose and an OnClose choosing caFree all end with the form freed;
// only the exception is reported, with its message in the text.
TEST_F(Sweep, RefusedOrFailingCloseStillFreesAndGoesOn)
{
    auto* refusing = Session("Refusing", 1);
    refusing->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    auto* throwing = Session("Throwing", 1);
    throwing->OnClose = [](TObject*, TCloseAction&) { throw std::runtime_error("app failure"); };
    auto* freeing = Session("Freeing", 1);
    freeing->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    Elapsed = 10;
    Run();
    EXPECT_FALSE(Alive(refusing));
    EXPECT_FALSE(Alive(throwing));
    EXPECT_FALSE(Alive(freeing));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_NE(Reports[0].find("app failure"), std::string::npos);
}

TEST_F(Sweep, FormFreeingAnotherFormDuringCloseDoesNotDisturbTheWalk)
{
    auto* first = Session("First", 1);
    auto* second = Session("Second", 1);
    auto* third = Session("Third", 1);
    // Closing the last form frees the one before it, as an app's own
    // bookkeeping might.
    third->OnClose = [second](TObject*, TCloseAction&) { delete second; };
    Elapsed = 10;
    Run();
    EXPECT_FALSE(Alive(first));
    EXPECT_FALSE(Alive(third));
    // Walking newest first, Third's close deletes Second before the walk reaches it, so only Third
    // and First are traced.
    EXPECT_EQ(Traces.size(), 2u);
}

TEST_F(Sweep, BusyFormsWaitForALaterTick)
{
    auto* form = Session("Busy", 1);
    Elapsed = 10;
    {
        // Two nested holds keep the form busy; the sweep skips it while any hold lives, and frees
        // it on the first run after both scopes end.
        TFormHold hold(form);
        TFormHold nested(form);
        Run();
        EXPECT_TRUE(Alive(form));
    }
    Run();
    EXPECT_FALSE(Alive(form));
}

// Many sessions whose deadlines move between ticks (heartbeats, events, a
// page moving on to its next form), some busy at a tick: after each tick no
// live session is overdue and none was freed before its deadline, and the
// screen still lists the rest in creation order.
TEST_F(Sweep, ManySessionsWithMovingDeadlinesGoExactlyWhenDue)
{
    constexpr int kSessions = 20000;
    constexpr int kTimeout = 600;
    // A fixed seed makes every run take the same deadlines and rolls.
    std::mt19937 random(26);
    struct Page {
        std::int64_t Handle;
        int Deadline;
    };
    std::vector<Page> pages;  // in creation order
    std::int64_t busyHandle = 0;
    for (int i = 0; i < kSessions; ++i) {
        // Initial deadlines fall between 0 and 1199.
        const int deadline = static_cast<int>(random() % 1200);
        pages.push_back({Session("S" + std::to_string(i), deadline)->Handle(), deadline});
    }
    // Ticks fall on half seconds, 0.5, 5.5, 10.5…, so half-even rounding matters: 5.5 gives 6,
    // 10.5 gives 10. The last tick, 1305.5, lies past every deadline, since the latest bump, at
    // 695.5, gives 696 + 600 = 1296.
    for (Elapsed = 0.5; Elapsed < 1310; Elapsed += 5) {
        // Some pages say something (until 700 s): their deadline moves past
        // the timeout. Others lose their push channel: it comes nearer.
        for (auto& page : pages) {
            // A roll below 2 moves about 2% of pages out to the timeout; 99 pulls about 1% in to
            // within 30 s.
            const auto roll = random() % 100;
            if (Elapsed < 700 && roll < 2)
                page.Deadline = qbRoundHalfEven(Elapsed) + kTimeout;
            else if (roll == 99)
                page.Deadline = std::min(page.Deadline, qbRoundHalfEven(Elapsed) + 30);
            else
                continue;
            Screen->FindForm(page.Handle)->SetSnapBuffer(page.Deadline);
        }
        // A page moves on to a new form, which takes over its deadline.
        if (!pages.empty()) {
            Page& page = pages[random() % pages.size()];
            TForm* current = Screen->FindForm(page.Handle);
            auto* next = new TForm(nullptr);
            FHandles.push_back(next->Handle());
            // The new form takes the old one's deadline and is marked a session, and the old one
            // is unmarked before it is deleted.
            next->SetSnapBuffer(current->SnapBuffer());
            next->SetScreenSnap(true);
            current->SetScreenSnap(false);
            delete current;
            pages.push_back({next->Handle(), page.Deadline});
            page.Handle = 0;
            // Dropping the old entry after appending the new one keeps pages in creation order,
            // matching the Screen list.
            std::erase_if(pages, [](const Page& p) { return p.Handle == 0; });
        }
        // A page the core is working on waits for the next tick.
        std::optional<TFormHold> busy;
        // The page held last tick is skipped, so no page stays busy two ticks running; no holds
        // are taken from 1200 on, so every page can go by the end.
        const std::int64_t lastBusy = busyHandle;
        busyHandle = 0;
        for (const auto& page : pages)
            if (Elapsed < 1200 && page.Deadline < Elapsed && page.Handle != lastBusy) {
                busyHandle = page.Handle;
                busy.emplace(Screen->FindForm(busyHandle));
                break;
            }
        Run();
        // The hold is released only after the sweep, so the held page survives exactly this tick.
        busy.reset();
        for (const auto& page : pages) {
            const bool alive = Screen->FindForm(page.Handle) != nullptr;
            if (page.Handle == busyHandle) {
                EXPECT_TRUE(alive) << "busy page swept at " << Elapsed;
                continue;
            }
            // A surviving page must not be overdue, and a freed one must have been overdue:
            // deadline below elapsed, never equal.
            if (alive)
                ASSERT_GE(page.Deadline, Elapsed) << "never swept";
            else
                ASSERT_LT(page.Deadline, Elapsed) << "swept early";
        }
        std::erase_if(pages, [](const Page& p) { return !Screen->FindForm(p.Handle); });
        // The sweep's session count must equal the pages still alive.
        ASSERT_EQ(qbSessionCount(), static_cast<int>(pages.size()));
    }
    // Every page is gone by the last tick, and no close raised a report.
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(Reports.empty());
}

TEST(ScreenList, FreedFormsLeaveTheRestInCreationOrder)
{
    std::vector<TForm*> forms;
    for (int i = 0; i < 8; ++i) forms.push_back(new TForm(nullptr));
    // Taken after the eight forms exist, so it also counts forms made elsewhere.
    const int before = Screen->FormCount();
    for (int i : {6, 1, 7, 3}) delete forms[i];  // the last one and others
    std::vector<TForm*> left;
    for (int i = 0; i < Screen->FormCount(); ++i) left.push_back(Screen->Forms(i));
    EXPECT_EQ(Screen->FormCount(), before - 4);
    // Forms made outside this test are filtered out before the order is compared.
    std::erase_if(left, [&](TForm* f) { return std::find(forms.begin(), forms.end(), f) == forms.end(); });
    EXPECT_EQ(left, (std::vector<TForm*>{forms[0], forms[2], forms[4], forms[5]}));
    auto* added = new TForm(nullptr);
    // A form created after deletions goes to the end, not into a freed slot.
    EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), added);
    for (TForm* f : {forms[0], forms[2], forms[4], forms[5], added}) delete f;
}
