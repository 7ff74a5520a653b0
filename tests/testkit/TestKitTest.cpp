// What the test kit tells an app's author when something goes wrong, and
// the page's life it drives: facts, cookies, heartbeats and the sweep.
#include <gtest/gtest.h>

#include <map>

#include <quibo/Executor.h>
#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

#include "ScreenFacts.h"

namespace {
// A form linked into the test: each button goes wrong in its own way.
class TTroubleForm : public TForm {
    QB_CLASS(TTroubleForm, TForm)

    explicit TTroubleForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("TroubleForm");
        Add("ThrowButton")->OnClick = [](TObject*) { throw std::runtime_error("the shelf is empty"); };
        Add("FreeButton")->OnClick = [this](TObject*) { Release(); };
        Add("HideButton")->SetVisible(false);
        auto* ticks = new TLabel(this);
        ticks->SetName("Ticks");
        ticks->SetParent(this);
        auto* ticker = new TTimer(this);
        ticker->SetName("Ticker");
        ticker->OnTimer = [ticks, ticker](TObject*) {
            ticks->SetCaption(std::to_string(++FTicks) + " ticks");
            if (FTicks == 2) ticker->SetEnabled(false);
        };
        auto* idle = new TTimer(this);
        idle->SetName("Idle");
        idle->SetEnabled(false);
        Add("ReportButton")->OnClick = [this](TObject*) {
            qb::ShowMessage(this, qb::QueryParam(this, "id") + "/" + qb::Cookie(this, "user") + "/" +
                                      qb::PageFact(this, "innerwidth"));
        };
    }

    inline static int FTicks = 0;

    TButton* Add(const std::string& name)
    {
        auto* button = new TButton(this);
        button->SetName(name);
        button->SetParent(this);
        return button;
    }
};

// Labels the page cannot name, beside one it can.
class TBadNames : public TForm {
    QB_CLASS(TBadNames, TForm)

    explicit TBadNames(TComponent* AOwner) : TForm(AOwner)
    {
        for (const char* name : {"2nd", "Good"}) {
            auto* label = new TLabel(this);
            label->SetName(name);
            label->SetParent(this);
        }
    }
};

// An import that pumps the loop half way, while the page's own timer
// message is answered in between.
class TPumpForm : public TForm {
    QB_CLASS(TPumpForm, TForm)

    explicit TPumpForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("PumpForm");
        Count = AddLabel("Count", "0 tickets");
        Status = AddLabel("Status", "idle");
        auto* refresh = new TTimer(this);
        refresh->SetName("Refresh");
        refresh->OnTimer = [this](TObject*) { Status->SetCaption("refreshed " + std::to_string(++Refreshes)); };
        auto* import = new TButton(this);
        import->SetName("Import");
        import->SetParent(this);
        import->OnClick = [this](TObject*) {
            Count->SetCaption("196 tickets");
            Status->SetCaption("importing");
            if (Pump) Pump();
            Count->SetCaption("Imported 30 tickets");
        };
    }

    TLabel* AddLabel(const char* name, const char* caption)
    {
        auto* label = new TLabel(this);
        label->SetName(name);
        label->SetCaption(caption);
        label->SetParent(this);
        return label;
    }

    TLabel* Count;
    TLabel* Status;
    int Refreshes = 0;
    std::function<void()> Pump;
};

const TAppTester::TFormFactory Trouble = [](const char*, TADOConnection*) { return new TTroubleForm(Application); };

class TestKit : public ::testing::Test {
protected:
    void SetUp() override { App.Open(Trouble); }

    // The message of the kit's failure for action, which must fail.
    template <class F>
    static std::string Failure(F&& action)
    {
        try {
            action();
        } catch (const EAppTestError& e) {
            return e.what();
        }
        ADD_FAILURE() << "no failure";
        return {};
    }

    TAppTester App{QUIBO_BASE_DIR "/vcls"};
};

// Whether text holds part, with the text shown when it does not.
::testing::AssertionResult Has(const std::string& text, const std::string& part)
{
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << part << "\" is not in: " << text;
}

TEST_F(TestKit, FailuresSayWhatWentWrong)
{
    struct TCase {
        const char* Name;
        std::function<void()> Action;
        std::vector<std::string> Says;
    };
    const std::vector<TCase> cases = {
        {"unknown control", [&] { App.Click("OkButton"); }, {"\"OkButton\"", "TTroubleForm", "ThrowButton", "FreeButton"}},
        {"handler throws", [&] { App.Click("ThrowButton"); }, {"Click ThrowButton", "the shelf is empty"}},
        {"hidden control", [&] { App.Click("HideButton"); }, {"HideButton", "hidden or disabled"}},
        {"wrong class", [&] { App.Slide("ReportButton", 3); }, {"ReportButton is a TButton, not a TTrackBar"}},
        {"no input query", [&] { App.AnswerInputQuery("x"); }, {"no input query is open"}},
        {"stopped timer", [&] { App.FireTimer("Idle"); }, {"Timer Idle", "does not run in the page"}},
        // Last: the page is left without a form.
        {"event frees the form", [&] { App.Click("FreeButton"); }, {"Click FreeButton", "freed the form"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string message = Failure(c.Action);
        for (const std::string& part : c.Says) EXPECT_TRUE(Has(message, part));
    }
    // After the form freed itself the page has nothing to act on.
    EXPECT_EQ(App.Form(), nullptr);
    EXPECT_TRUE(Has(Failure([&] { App.Click("ReportButton"); }), "the page has no form"));
}

TEST(TestKitOpen, AppsThatGiveNoPage)
{
    struct TCase {
        const char* Name;
        TAppTester::TFormFactory Create;
        std::vector<std::string> Says;
    };
    const std::vector<TCase> cases = {
        {"a name that is no identifier", [](const char*, TADOConnection*) { return new TBadNames(Application); },
         {"a TLabel named \"2nd\""}},
        {"no form", [](const char*, TADOConnection*) -> TForm* { return nullptr; }, {"no form"}},
        {"qbLoad throws", [](const char*, TADOConnection*) -> TForm* { throw std::runtime_error("no stock"); },
         {"no stock"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAppTester app{QUIBO_BASE_DIR "/vcls"};
        try {
            app.Open(c.Create);
            ADD_FAILURE() << "opened";
        } catch (const EAppTestError& e) {
            for (const std::string& part : c.Says) EXPECT_TRUE(Has(e.what(), part));
        }
    }
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    EXPECT_THROW(app.Open(QUIBO_BASE_DIR "/apps/missing.so"), EAppTestError);
}

// A control the author left unnamed is named as the page is built, and
// the test finds it by that name.
TEST(TestKitOpen, UnnamedControlsAreNamedForThePage)
{
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    app.Open([](const char*, TADOConnection*) {
        auto* form = new TForm(Application);
        for (int i = 0; i < 2; ++i) (new TLabel(form))->SetParent(form);
        return form;
    });
    EXPECT_EQ(app.Find<TLabel>("Label2")->Owner(), app.Form());
    EXPECT_FALSE(app.State("Label1").empty());
}

TEST(TestKitOpen, PageFactsReachTheApp)
{
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    const TPageReply page = app.Open(Trouble, {.Width = 390, .Height = 844, .Params = "id=7", .Cookies = {{"user", "ann"}}});
    EXPECT_EQ(page.Kind, TReplyKind::Html);
    EXPECT_EQ(page.Text, app.Page());
    EXPECT_TRUE(qb::IsPhone(app.Form()));
    EXPECT_EQ(app.Click("ReportButton").Messages(), std::vector<std::string>{"7/ann/390"});
    // The kit reports every fact a page does.
    for (const std::string_view name : qbScreenFacts) EXPECT_NE(qb::PageFact(app.Form(), name), "") << name;
    EXPECT_EQ(qb::PageFact(app.Form(), "availheight"), "844");
}

// A timer runs in the page until the app stops it there.
TEST_F(TestKit, TimerTicksUntilStopped)
{
    TTroubleForm::FTicks = 0;
    EXPECT_TRUE(App.FireTimer("Ticker").Contains("1 ticks"));
    EXPECT_TRUE(Has(App.FireTimer("Ticker").Text, "this.Ticker__run=this.qbtimer(\"Ticker\",1000,false"));
    EXPECT_EQ(App.Find<TLabel>("Ticks")->Caption(), "2 ticks");
    EXPECT_THROW(App.FireTimer("Ticker"), EAppTestError);
}

TEST_F(TestKit, SessionEndsWithoutHeartbeats)
{
    using std::chrono::seconds;
    App.AdvanceClock(seconds(590));
    EXPECT_EQ(App.Heartbeat().Kind, TReplyKind::Ok);
    App.AdvanceClock(seconds(590));
    ASSERT_NE(App.Form(), nullptr);
    App.AdvanceClock(seconds(30));
    EXPECT_EQ(App.Form(), nullptr);
    EXPECT_EQ(App.Heartbeat().Kind, TReplyKind::Gone);
}

// What the page shows of the members of labels: the page's lines at the
// start, then each update in the order the page applies it.
class TPageModel {
public:
    TPageModel(const TAppTester& app, std::vector<std::string> labels) : FApp(app), FLabels(std::move(labels))
    {
        for (const auto& name : FLabels)
            for (const auto& line : app.State(name)) FShown[Member(line)] = line;
    }

    void Apply(const TPageReply& reply)
    {
        ASSERT_EQ(reply.Kind, TReplyKind::Update);
        for (const auto& name : FLabels)
            for (const auto& line : FApp.State(name)) {
                const std::string member = Member(line);
                const auto at = reply.Text.rfind(member);
                if (at == std::string::npos) continue;
                FShown[member] = reply.Text.compare(at, line.size(), line) == 0 ? line : reply.Text.substr(at, 60);
            }
    }

    // The members whose page value is not the form's.
    std::vector<std::string> OutOfStep() const
    {
        std::vector<std::string> stale;
        for (const auto& name : FLabels)
            for (const auto& line : FApp.State(name))
                if (FShown.at(Member(line)) != line) stale.push_back(FShown.at(Member(line)) + " instead of " + line);
        return stale;
    }

private:
    static std::string Member(const std::string& line) { return line.substr(0, line.find('=') + 1); }
    const TAppTester& FApp;
    std::vector<std::string> FLabels;
    std::map<std::string, std::string> FShown;
};

// A handler that pumps the loop while the page's own timer message is
// answered: the page, applying both replies in their order, ends in step
// with the form, and so does every reply after.
TEST(TestKitPump, NestedRequestLeavesThePageInStep)
{
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    app.Open([](const char*, TADOConnection*) { return new TPumpForm(Application); });
    auto* form = dynamic_cast<TPumpForm*>(app.Form());
    TPageModel page(app, {"Count", "Status"});
    TPageReply nested;
    form->Pump = [&] {
        Application->Executor()->Post([&] { nested = app.FireTimer("Refresh"); });
        Application->ProcessMessages();
    };
    const TPageReply outer = app.Click("Import");
    ASSERT_EQ(nested.Kind, TReplyKind::Update) << "the timer's message was answered during the pump";
    page.Apply(nested);
    page.Apply(outer);
    EXPECT_EQ(page.OutOfStep(), std::vector<std::string>{});
    EXPECT_EQ(form->Count->Caption(), "Imported 30 tickets");
    EXPECT_FALSE(outer.Contains(R"(qbtimer("Refresh",1000,false)")) << "the page's timer stopped: " << outer.Text;

    // The timer keeps running in the page, and its next tick brings what
    // changed since.
    form->Pump = nullptr;
    form->Count->SetCaption("changed between requests");
    const TPageReply tick = app.FireTimer("Refresh");
    page.Apply(tick);
    EXPECT_EQ(page.OutOfStep(), std::vector<std::string>{});
    EXPECT_TRUE(tick.Contains("refreshed 2")) << tick.Text;
}

// Every form of a page knows the page: one shown in its place takes over
// what the page reported, and hears of it, and of each resize, through
// OnResize.
TEST(TestKitScreen, FormShownNextKnowsThePage)
{
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    std::vector<std::string> heard;
    app.Open([&heard](const char*, TADOConnection*) {
        auto* first = new TForm(Application);
        auto* edit = new TButton(first);
        edit->SetName("EditButton");
        edit->SetParent(first);
        edit->OnClick = [first, &heard](TObject*) {
            auto* next = new TForm(Application);
            next->SetName("EditForm");
            next->OnResize = [next, &heard](TObject* sender) {
                heard.push_back((sender == next && qb::IsPhone(next) ? "phone " : "wide ") + qb::PageFact(next, "innerwidth"));
            };
            qb::ShowForm(first, next);
        };
        return first;
    }, {.Width = 390, .Height = 844, .Params = "id=7"});

    EXPECT_EQ(app.Click("EditButton").Kind, TReplyKind::ShowForm);
    EXPECT_EQ(app.Form()->Name(), "EditForm");
    EXPECT_EQ(heard, std::vector<std::string>{"phone 390"}) << "told before its page was built";
    EXPECT_EQ(qb::QueryParam(app.Form(), "id"), "7");
    for (const std::string_view name : qbScreenFacts) EXPECT_NE(qb::PageFact(app.Form(), name), "") << name;
    EXPECT_NE(app.Page().find(",screen:true"), std::string::npos) << "its page reports resizes";

    EXPECT_EQ(app.Resize(1280, 800).Kind, TReplyKind::Update);
    EXPECT_EQ(heard, (std::vector<std::string>{"phone 390", "wide 1280"}));
}
}  // namespace
