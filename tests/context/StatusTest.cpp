#include <gtest/gtest.h>

#include <quibo/Forms.h>

#include "Status.h"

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
}

TEST(StatusCaption, CountsFormsButTheConsole)
{
    EXPECT_EQ(qbStatusCaption(2), "Quibo Server --- Count : 1");
    EXPECT_EQ(qbStatusCaption(4), "Quibo Server --- Count : 3");
}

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
        qbSweepSessions({[this] { return Elapsed; }, [this](const std::string& line) { Traces.push_back(line); },
                         [this](const std::string& text) { Reports.push_back(text); }});
    }

    bool Alive(TForm* form) const
    {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i) == form) return true;
        return false;
    }

    void TearDown() override
    {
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
    EXPECT_EQ(Traces, (std::vector<std::string>{"[Destroy] : A when 100 , 10", "[Destroy] : B when 102 , 10"}));
}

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
    EXPECT_EQ(Traces.size(), 2u);
}

TEST_F(Sweep, BusyFormsWaitForALaterTick)
{
    auto* form = Session("Busy", 1);
    Elapsed = 10;
    {
        TFormHold hold(form);
        TFormHold nested(form);
        Run();
        EXPECT_TRUE(Alive(form));
    }
    Run();
    EXPECT_FALSE(Alive(form));
}
