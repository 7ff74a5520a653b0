// The demo example: its controls, menu, keys, timer, embedded form, layout
// and input query, driven as a user would.
#include <gtest/gtest.h>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

namespace {
class Demo : public ::testing::Test {
protected:
    void SetUp() override { App.Open(DEMO_APP); }

    std::string Caption(const char* label) const { return App.Find<TLabel>(label)->Caption(); }

    TAppTester App{QUIBO_BASE_DIR "/vcls"};
};

TEST_F(Demo, TypingEchoesWithoutSendingTheTextBack)
{
    const TPageReply reply = App.Type("NameEdit", "Ann");
    EXPECT_EQ(Caption("EchoLabel"), "You typed: Ann");
    EXPECT_TRUE(reply.Contains("You typed: Ann"));
    // The page holds what was typed; the reply must not overwrite it.
    EXPECT_FALSE(reply.Contains("NameEdit__txt"));
    const auto state = App.State("NameEdit");
    EXPECT_NE(std::find(state.begin(), state.end(), R"(this.NameEdit__txt="Ann";)"), state.end());
}

TEST_F(Demo, ChoicesAreSummed)
{
    EXPECT_EQ(Caption("ChoiceLabel"), "No news, small, Apple");
    App.Check("AgreeBox", true);
    App.Choose("LargeRadio");
    App.Choose("FruitCombo", "Cherry");
    App.Choose("CityList", "Osaka");
    EXPECT_EQ(Caption("ChoiceLabel"), "News, large, Cherry, Osaka");
    EXPECT_FALSE(App.Find<TRadioButton>("SmallRadio")->Checked());
    App.Check("AgreeBox", false);
    EXPECT_EQ(Caption("ChoiceLabel"), "No news, large, Cherry, Osaka");
    EXPECT_THROW(App.Choose("FruitCombo", "Durian"), EAppTestError);
}

TEST_F(Demo, NumbersAndDates)
{
    App.Slide("VolumeBar", 70);
    EXPECT_EQ(App.Find<TProgressBar>("LevelBar")->Position(), 70);
    App.Type("CountSpin", "5");
    App.Pick("DayPicker", "2026-03-04");
    EXPECT_EQ(Caption("NumbersLabel"), "5 on 2026-03-04");
}

TEST_F(Demo, MenuAndEmbeddedForm)
{
    App.Type("NameEdit", "Ann");
    App.ClickMenu("ResetItem");
    EXPECT_EQ(App.Find<TEdit>("NameEdit")->Text(), "");
    EXPECT_EQ(App.ClickMenu("AboutItem").Messages(),
              std::vector<std::string>{"A form of the server, drawn by Vue and Element."});

    const TPageReply waved = App.Click("WaveButton");
    EXPECT_EQ(Caption("Greeting"), "Hello from the embedded form!");
    EXPECT_TRUE(waved.Contains("Hello from the embedded form!"));
}

TEST(DemoLayout, OneColumnOnAPhoneTwoOnADesktop)
{
    struct TCase {
        TPageFacts Facts;
        int ClientWidth;
    };
    const TCase cases[] = {
        {{.Width = 1280, .Height = 800}, 694},
        {{.Width = 390, .Height = 844}, 358},
        {{.Width = 800, .Height = 1280, .Phone = true}, 358},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Facts.Width) + (c.Facts.Phone ? " phone" : ""));
        TAppTester app{QUIBO_BASE_DIR "/vcls"};
        app.Open(DEMO_APP, c.Facts);
        EXPECT_EQ(app.Form()->ClientWidth(), c.ClientWidth);
    }
    // And again when the window changes.
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    app.Open(DEMO_APP);
    app.Resize(390, 844);
    EXPECT_EQ(app.Form()->ClientWidth(), 358);
}

TEST_F(Demo, InputQueryGreetsByTheAnswer)
{
    // The button sits on the second tab, which a user opens first.
    App.Choose("InfoTabs", "Ask");
    App.Click("AskButton");
    ASSERT_TRUE(App.InputQueryOpen());
    const TPageReply reply = App.AnswerInputQuery("Bob");
    EXPECT_FALSE(App.InputQueryOpen());
    EXPECT_EQ(reply.Messages(), std::vector<std::string>{"Hello, Bob!"});
    EXPECT_EQ(App.Find<TEdit>("NameEdit")->Text(), "Bob");
}

TEST_F(Demo, InputQueryAnswerArrivesAsTyped)
{
    App.Choose("InfoTabs", "Ask");
    for (const std::string answer : {"Bob Smith", "say \"hi\"", "back\\slash", "100% sure", "Zoë 中文"}) {
        SCOPED_TRACE(answer);
        App.Click("AskButton");
        EXPECT_EQ(App.AnswerInputQuery(answer).Messages(), std::vector<std::string>{"Hello, " + answer + "!"});
        EXPECT_EQ(App.Find<TEdit>("NameEdit")->Text(), answer);
    }
}
// The import runs on a worker; the kit lets it go a closure at a time, so
// the test sees the bar move, acts in between, and runs it to its end.
TEST_F(Demo, ImportMovesTheBarInTheBackgroundToItsEnd)
{
    App.Choose("InfoTabs", "Import");
    App.Click("ImportButton");
    EXPECT_EQ(Caption("ImportLabel"), "Importing...");
    EXPECT_FALSE(App.Find<TButton>("ImportButton")->Enabled());
    EXPECT_EQ(App.StepBackground(5), 5);
    EXPECT_EQ(App.Find<TProgressBar>("ImportBar")->Position(), 25);
    // The page is answered meanwhile.
    App.Type("NameEdit", "Ann");
    EXPECT_EQ(Caption("EchoLabel"), "You typed: Ann");
    EXPECT_EQ(App.RunBackground(), 15);
    EXPECT_EQ(App.Find<TProgressBar>("ImportBar")->Position(), 100);
    EXPECT_EQ(Caption("ImportLabel"), "Import done.");
    EXPECT_TRUE(App.Find<TButton>("ImportButton")->Enabled());
    EXPECT_FALSE(App.Find<TButton>("CancelButton")->Enabled());
    EXPECT_EQ(App.RunBackground(), 0);
}

TEST_F(Demo, CancelStopsTheImportAndItCanStartAgain)
{
    App.Choose("InfoTabs", "Import");
    App.Click("ImportButton");
    EXPECT_EQ(App.StepBackground(4), 4);
    App.Click("CancelButton");
    // The work sees the cancel before its next step: nothing more comes back.
    EXPECT_EQ(App.RunBackground(), 0);
    EXPECT_EQ(App.Find<TProgressBar>("ImportBar")->Position(), 20);
    EXPECT_EQ(Caption("ImportLabel"), "Import cancelled at 20%.");
    EXPECT_TRUE(App.Find<TButton>("ImportButton")->Enabled());

    App.Click("ImportButton");
    EXPECT_EQ(App.Find<TProgressBar>("ImportBar")->Position(), 0);
    EXPECT_EQ(App.RunBackground(), 20);
    EXPECT_EQ(Caption("ImportLabel"), "Import done.");
}

TEST_F(Demo, KeysGreetCancelAndOpenTheMenu)
{
    App.Type("NameEdit", "Ann");
    App.Press("NameEdit", "Enter");
    EXPECT_EQ(Caption("EchoLabel"), "Hello, Ann!");
    EXPECT_EQ(App.Press("NotesMemo", "F1").Messages(), std::vector<std::string>{"A form of the server, drawn by Vue and Element."});
    App.Press("", "Alt+R");
    EXPECT_EQ(App.Find<TEdit>("NameEdit")->Text(), "");
    App.Press("NameEdit", "Enter");
    EXPECT_EQ(Caption("EchoLabel"), "Type a name first.");

    // Esc reaches the Cancel button only while an import runs.
    App.Press("", "Esc");
    EXPECT_EQ(Caption("ImportLabel"), "Nothing imported yet.");
    App.Choose("InfoTabs", "Import");
    App.Click("ImportButton");
    EXPECT_EQ(App.StepBackground(2), 2);
    App.Press("", "Esc");
    EXPECT_EQ(App.RunBackground(), 0);
    EXPECT_EQ(Caption("ImportLabel"), "Import cancelled at 10%.");
}

// A page whose session ends mid-import (no heartbeat for ten minutes): its
// form is freed, the work is cancelled and hands nothing back.
TEST_F(Demo, ImportOfAFreedFormStopsAndHandsNothingBack)
{
    App.Choose("InfoTabs", "Import");
    App.Click("ImportButton");
    EXPECT_EQ(App.StepBackground(2), 2);
    App.AdvanceClock(std::chrono::minutes(11));
    ASSERT_EQ(App.Form(), nullptr);
    EXPECT_EQ(App.RunBackground(), 0);
}

// The confirm box forgets the name only on Yes.
TEST_F(Demo, ForgettingTheNameAsksFirst)
{
    App.Choose("InfoTabs", "Ask");
    App.Type("NameEdit", "Ann");
    for (const auto& [button, left] : std::vector<std::pair<TModalResult, std::string>>{{mrNo, "Ann"}, {mrYes, ""}}) {
        App.Click("ForgetButton");
        ASSERT_TRUE(App.MessageBoxOpen());
        App.AnswerMessageBox(button);
        EXPECT_FALSE(App.MessageBoxOpen());
        EXPECT_EQ(App.Find<TEdit>("NameEdit")->Text(), left) << button;
    }
    EXPECT_THROW(App.AnswerMessageBox(mrYes), EAppTestError);
}
}  // namespace
