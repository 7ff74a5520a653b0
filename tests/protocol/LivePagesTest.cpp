#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <quibo/StdCtrls.h>

#include "LivePages.h"
#include "SessionFixture.h"

namespace {
// A channel that takes one message at a time until the test says it went out.
class TTestChannel : public TPushChannel {
public:
    bool Send(std::string text) override
    {
        if (FWriting || FClosed) return false;
        FWriting = true;
        Sent.push_back(std::move(text));
        return true;
    }
    bool Closed() const override { return FClosed; }
    bool LongPoll() const override { return false; }
    void Close() override
    {
        if (FClosed) return;
        FClosed = true;
        if (OnClosed) OnClosed();
    }
    // The last message reached the page.
    void Written()
    {
        FWriting = false;
        if (OnWritable) OnWritable();
    }
    // The messages as the page reads them.
    std::vector<TJson> Messages() const
    {
        std::vector<TJson> messages;
        for (const auto& text : Sent) messages.push_back(ReadReply(text));
        return messages;
    }

    std::vector<std::string> Sent;

private:
    bool FWriting = false;
    bool FClosed = false;
};

// Two live pages of the test app; the tests open channels for them.
class LivePages : public TSessionTest {
protected:
    void SetUp() override
    {
        TSessionTest::SetUp();
        Live = std::make_unique<TLivePages>(Loop, Server);
        for (TForm** form : {&A, &B}) {
            Run(Message("demo.qb"));
            *form = LastSession();
            ASSERT_NE(*form, nullptr);
        }
    }

    void TearDown() override
    {
        Live.reset();
        TSessionTest::TearDown();
    }

    // Opens a channel for form's page, which says it applied update n.
    std::shared_ptr<TTestChannel> Open(TForm* form, const std::string& n = "0")
    {
        auto channel = std::make_shared<TTestChannel>();
        THttpConnection request;
        request.Params = "i=" + std::to_string(form->Handle()) + "&n=" + n;
        THttpGetFlag flags = THttpGetFlag::hgSendDoc;
        Live->Open(request, flags, channel);
        LastOpenStatus = request.Answered() ? request.AnswerStatus() : 0;
        return channel;
    }

    TJson Click(TForm* form, const std::string& control)
    {
        return Send(qbEvent, R"({"m":"event","i":)" + std::to_string(form->Handle()) + R"(,"c":")" + control +
                                 R"(","e":"onclick","v":""})");
    }

    // A control whose caption the test plug-ins show.
    static TButton* Label(TForm* form) { return static_cast<TButton*>(form->FindComponent("ShowButton")); }
    static TButton* Button(TForm* form) { return static_cast<TButton*>(form->FindComponent("Button1")); }

    std::unique_ptr<TLivePages> Live;
    TForm* A = nullptr;
    TForm* B = nullptr;
    unsigned LastOpenStatus = 0;
};
}  // namespace

// A change made outside the page's own request reaches it as the very
// update its next event reply would have carried: a closure run on the core
// thread, and another page's handler.
TEST_F(LivePages, OutsideChangesArriveAsTheEventReplyWouldHaveCarriedThem)
{
    const auto channel = Open(B);
    EXPECT_EQ(LastOpenStatus, 0u);
    EXPECT_TRUE(channel->Sent.empty()) << "nothing changed since the page went out";

    // A closure: the same change on both forms; A has no channel and hears
    // of it with its next reply.
    Loop.Post([this] {
        Label(A)->SetCaption("from a closure");
        Label(B)->SetCaption("from a closure");
    });
    Loop.RunPosted();
    ASSERT_EQ(channel->Sent.size(), 1u);
    const TJson push = channel->Messages()[0];
    const TJson reply = Click(A, "Edit1");
    EXPECT_EQ(push, reply);
    EXPECT_EQ(push["n"], 1);
    EXPECT_NE(push["o"].get<std::string>().find("from a closure"), std::string::npos) << push;

    // Another page's handler.
    channel->Written();
    Loop.Advance(TLivePages::DefaultInterval * 2);
    Button(A)->OnClick = [this](TObject*) { Label(B)->SetCaption("from page A"); };
    Click(A, "Button1");
    Loop.RunPosted();
    ASSERT_EQ(channel->Sent.size(), 2u);
    EXPECT_EQ(channel->Messages()[1]["n"], 2);
    EXPECT_NE(channel->Messages()[1]["o"].get<std::string>().find("from page A"), std::string::npos);

    // The page's own reply goes on with the numbering and carries nothing twice.
    const TJson own = Click(B, "Button1");
    EXPECT_EQ(own["n"], 3);
    EXPECT_EQ(own["o"].get<std::string>().find("from page A"), std::string::npos) << own;
    Loop.RunPosted();
    EXPECT_EQ(channel->Sent.size(), 2u) << "its own reply took the change";
}

// A page that has not taken the last push, or was pushed to a moment ago,
// gets one push later with the latest state, never a queue of them.
TEST_F(LivePages, ASlowOrBusyPageGetsTheLatestStateOnce)
{
    const auto channel = Open(B);
    Loop.Post([this] { Label(B)->SetCaption("1"); });
    Loop.RunPosted();
    ASSERT_EQ(channel->Sent.size(), 1u);
    for (const char* caption : {"2", "3", "4"}) {
        Loop.Post([this, caption] { Label(B)->SetCaption(caption); });
        Loop.RunPosted();
        Loop.Advance(TLivePages::DefaultInterval * 2);
    }
    EXPECT_EQ(channel->Sent.size(), 1u) << "the page still takes the first";
    channel->Written();
    ASSERT_EQ(channel->Sent.size(), 2u);
    EXPECT_EQ(channel->Messages()[1]["o"], R"(this.ShowButton__caption="4";)");

    // Taken at once, but within the interval: held back until it passed.
    channel->Written();
    Loop.Post([this] { Label(B)->SetCaption("5"); });
    Loop.RunPosted();
    Loop.Post([this] { Label(B)->SetCaption("6"); });
    Loop.RunPosted();
    EXPECT_EQ(channel->Sent.size(), 2u);
    Loop.Advance(TLivePages::DefaultInterval * 2);
    ASSERT_EQ(channel->Sent.size(), 3u);
    EXPECT_EQ(channel->Messages()[2]["o"], R"(this.ShowButton__caption="6";)");
    EXPECT_EQ(channel->Messages()[2]["n"], 3);
}

// While the core works on the page's own request (a handler that pumps the
// loop), nothing is pushed to it: its reply brings the page in step.
TEST_F(LivePages, NoPushWhileThePagesOwnRequestRuns)
{
    const auto channel = Open(B);
    Button(B)->OnClick = [this](TObject*) {
        Label(B)->SetCaption("half way");
        Application->ProcessMessages();
        Label(B)->SetCaption("done");
    };
    const TJson reply = Click(B, "Button1");
    Loop.RunPosted();
    Loop.Advance(TLivePages::DefaultInterval * 2);
    EXPECT_TRUE(channel->Sent.empty());
    EXPECT_NE(reply["o"].get<std::string>().find("done"), std::string::npos) << reply;
}

// Opening: a form this server does not have is gone; a page that missed an
// update gets its whole page; a second channel of one page replaces the first.
TEST_F(LivePages, OpeningChecksTheFormAndWhatThePageApplied)
{
    struct TCase {
        std::string Params;
        unsigned Status;
    };
    for (const TCase& c : std::vector<TCase>{{"i=12345&n=0", 404}, {"n=0", 404}, {"i=abc&n=0", 404}, {"i=-1&n=0", 404}}) {
        auto channel = std::make_shared<TTestChannel>();
        THttpConnection request;
        request.Params = c.Params;
        THttpGetFlag flags = THttpGetFlag::hgSendDoc;
        Live->Open(request, flags, channel);
        EXPECT_EQ(request.AnswerStatus(), c.Status) << c.Params;
        EXPECT_TRUE(channel->Sent.empty()) << c.Params;
    }
    EXPECT_EQ(Live->OpenChannels(), 0u);

    Click(B, "Button1");  // update 1, which the page says it never applied
    const auto behind = Open(B, "0");
    ASSERT_EQ(behind->Sent.size(), 1u);
    EXPECT_EQ(behind->Messages()[0]["m"], "showform");
    EXPECT_NE(behind->Messages()[0]["o"].get<std::string>().find("Clicked"), std::string::npos);

    // The whole page starts the numbering again.
    const auto again = Open(B, "0");
    EXPECT_TRUE(behind->Closed());
    EXPECT_TRUE(again->Sent.empty());
    EXPECT_EQ(Live->OpenChannels(), 1u);

    // The form goes: its channel closes.
    Loop.Post([this] {
        Label(B)->SetCaption("last words");
        delete B;
    });
    Loop.RunPosted();
    Loop.Advance(TLivePages::DefaultInterval * 2);
    EXPECT_TRUE(again->Closed());
    EXPECT_EQ(Live->OpenChannels(), 0u);
    B = nullptr;
}

// A change to many pages at once goes out in turns: a request that arrives
// meanwhile is answered between them, not after the last push.
TEST_F(LivePages, PushingToManyPagesTakesTurnsWithOtherWork)
{
    std::vector<TForm*> forms;
    std::vector<std::shared_ptr<TTestChannel>> channels;
    for (int i = 0; i < 1000; ++i) {
        Run(Message("demo.qb"));
        forms.push_back(LastSession());
        channels.push_back(Open(forms.back()));
    }
    const auto pushed = [&] {
        return std::count_if(channels.begin(), channels.end(), [](const auto& c) { return !c->Sent.empty(); });
    };
    std::ptrdiff_t pushedWhenAsked = -1;
    Loop.Post([&] {
        for (TForm* form : forms) Label(form)->SetCaption("to everyone");
        Loop.Post([&] { pushedWhenAsked = pushed(); });  // a request that came meanwhile
    });
    Loop.RunPosted();
    EXPECT_GT(pushedWhenAsked, 0);
    EXPECT_LT(pushedWhenAsked, 1000);
    EXPECT_EQ(pushed(), 1000);
}
