// The wizard example: three steps, each a form of its own, and the way back.
#include <gtest/gtest.h>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

namespace {
// A fresh app is opened for each test, so every test starts on the first step, TNameStep.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override { App.Open(WIZARD_APP); }

    std::string Caption(const char* label) const { return App.Find<TLabel>(label)->Caption(); }

    TAppTester App{QUIBO_BASE_DIR "/vcls"};
};

TEST_F(Wizard, NextNeedsAName)
{
    // With no name typed, Next stays on the same form: the reply is an Update carrying a message,
    // not a ShowForm.
    const TPageReply reply = App.Click("NextButton");
    EXPECT_EQ(reply.Kind, TReplyKind::Update);
    EXPECT_EQ(reply.Messages(), std::vector<std::string>{"Please tell us your name first."});
    EXPECT_EQ(App.Form()->ClassName(), "TNameStep");
}

TEST_F(Wizard, ThreeStepsThenBackToTheFirst)
{
    // A non-ASCII letter and an apostrophe must reach the captions of later forms unchanged.
    App.Type("NameEdit", "Zoë O'Hara");
    TPageReply reply = App.Click("NextButton");
    ASSERT_EQ(reply.Kind, TReplyKind::ShowForm);
    // A ShowForm reply carries the new form's page text, searched here for its step caption.
    EXPECT_NE(reply.Text.find("Sign-up, step 2 of 3"), std::string::npos);
    EXPECT_EQ(App.Form()->ClassName(), "TPlanStep");
    EXPECT_EQ(Caption("Prompt"), "Choose a plan, Zoë O'Hara");
    EXPECT_TRUE(App.Find<TRadioButton>("PlanBasic")->Checked());

    App.Choose("PlanTeam");
    ASSERT_EQ(App.Click("NextButton").Kind, TReplyKind::ShowForm);
    EXPECT_EQ(App.Form()->ClassName(), "TDoneStep");
    // The done step's bar stands at 3, the third step.
    EXPECT_EQ(App.Find<TProgressBar>("Progress")->Position(), 3);
    EXPECT_EQ(Caption("Summary"), "Zoë O'Hara, plan Team");
    EXPECT_EQ(App.Click("ConfirmButton").Messages(), std::vector<std::string>{"Welcome aboard, Zoë O'Hara!"});

    // Each step back is a fresh form built from the answers so far.
    ASSERT_EQ(App.Click("BackButton").Kind, TReplyKind::ShowForm);
    EXPECT_EQ(App.Form()->ClassName(), "TPlanStep");
    // The rebuilt plan step checks the chosen Team plan, not the Basic default.
    EXPECT_TRUE(App.Find<TRadioButton>("PlanTeam")->Checked());
    EXPECT_FALSE(App.Find<TRadioButton>("PlanBasic")->Checked());
    ASSERT_EQ(App.Click("BackButton").Kind, TReplyKind::ShowForm);
    EXPECT_EQ(App.Form()->ClassName(), "TNameStep");
    EXPECT_EQ(App.Find<TEdit>("NameEdit")->Text(), "Zoë O'Hara");
    // The first step has no BackButton, so finding it raises EAppTestError.
    EXPECT_THROW(App.Find("BackButton"), EAppTestError);
}
}  // namespace
