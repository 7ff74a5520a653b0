/*
 * Drives the event protocol of one test-app session: each test starts from an init message, then
 * sends event, heartbeat and interaction messages through Send and checks the JSON answer, traces,
 * status and what the form keeps. An event's answer holds only the property lines that changed,
 * any script waiting in HelpFile, or a whole page when a handler opens a new form. Unknown forms
 * get status 404, while unknown controls and silent handlers get no answer. The special controls
 * _screen, _cookie and _scroll write into the form's property bag or call its handlers, and each
 * dialog answer is matched to the dialog waiting for it.
 */
#include <regex>
#include <vector>

#include <quibo/Page.h>
#include <quibo/StdCtrls.h>

#include "PropertyBag.h"
#include "SessionFixture.h"
#include "Status.h"

namespace {
// One live session of the test app per test.
class Event : public TSessionTest {
protected:
    void SetUp() override
    {
        TSessionTest::SetUp();
        // The init message creates the form through the app; Handle is its handle as text, the "i"
        // of every later message.
        Run(R"({"m":"init","url":"demo.qb","params":"","os":1,"screenwidth":1920,"screenheight":1080,"orientation":"0"})");
        Form = LastSession();
        ASSERT_NE(Form, nullptr);
        Handle = std::to_string(Form->Handle());
    }

    // shunt goes to Send as given; a page built for a new form echoes it as shuntflag.
    TJson Click(const std::string& control, std::int32_t shunt = 42)
    {
        return Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":")" + control + R"(","e":"onclick","v":""})", shunt);
    }

    // The text in "v" is written into the edit before its OnChange runs, so a handler reading Text
    // sees it.
    TJson Type(const std::string& control, const std::string& text)
    {
        return Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":")" + control + R"(","e":"onchange","v":")" + text + R"("})");
    }

    TForm* Form = nullptr;
    std::string Handle;
};
}  // namespace

TEST_F(Event, ClickAnswersExactlyTheChangedLines)
{
    // Only Button1's caption changed, so that line alone is sent; the lowercase control name still
    // reaches Button1.
    EXPECT_EQ(Click("button1"), TJson::parse(R"({"m":"update","o":"this.Button1__caption=\"Clicked\";","n":1})"));
    EXPECT_EQ(Traces.front(), " -> Enter event");
    EXPECT_EQ(Traces[1], " -> Get Form");
    // Nothing changes on the second click.
    EXPECT_EQ(Click("Button1")["o"], "");
    // MoveButton moves the form, so the line names the form's own top.
    EXPECT_EQ(Click("MoveButton")["o"], "this.TestForm__top=\"10px\";");
}

TEST_F(Event, TypedTextIsNotSentBackToItsOwnEdit)
{
    auto* edit1 = static_cast<TEdit*>(Form->FindComponent("Edit1"));
    auto* edit10 = static_cast<TEdit*>(Form->FindComponent("Edit10"));
    // Links the edits so that typing into Edit1 changes another control whose name shares its
    // start.
    edit1->OnChange = [=](TObject*) { edit10->SetText(edit1->Text() + "!"); };
    // Edit1's own text line stays out; Edit10's, whose name only begins
    // the same way, is sent.
    EXPECT_EQ(Type("Edit1", "abc")["o"], R"(this.Edit1__caption="abc";this.Edit10__caption="abc!";this.Edit10__txt="abc!";)");
    // A class derived from TEdit is no TEdit here.
    EXPECT_EQ(Type("MyEdit1", "abc")["o"], R"(this.MyEdit1__caption="abc";this.MyEdit1__txt="abc";)");
    // Only "onchange" is typing.
    EXPECT_EQ(Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":"Edit1","e":"onclick","v":""})")["o"], "");
}

TEST_F(Event, ExtraScriptFollowsTheUpdateOnce)
{
    // The handler leaves a script in HelpFile; the answer sends it alone and empties HelpFile, so
    // the next click carries only its caption line.
    EXPECT_EQ(Click("ScriptButton")["o"], "alert(1);");
    EXPECT_EQ(Form->HelpFile(), "");
    EXPECT_EQ(Click("Button1")["o"], "this.Button1__caption=\"Clicked\";");
}

TEST_F(Event, CreateAnswersThePageOfTheFormInTag)
{
    // A nonzero and a zero shunt, to show the page echoes whichever is given.
    for (std::int32_t shunt : {42, 0}) {
        const TJson reply = Click("ShowButton", shunt);
        ASSERT_EQ(reply["m"], "showform");
        // The handler leaves the new form's handle in Tag; the page embeds it as clientid.
        TForm* next = Screen->FindForm(Form->Tag());
        ASSERT_NE(next, nullptr);
        const std::string page = reply["o"];
        EXPECT_NE(page.find("<title>Next page</title>"), std::string::npos);
        EXPECT_NE(page.find("clientid:" + std::to_string(next->Handle()) + ","), std::string::npos);
        EXPECT_NE(page.find("shuntflag:" + std::to_string(shunt) + "\r\n"), std::string::npos);
        // The keyword is back to normal once the page is sent.
        EXPECT_EQ(Form->HelpKeyword(), "normal");
        // Deleted so the second pass finds only its own new form.
        delete next;
    }
}

TEST_F(Event, NothingIsAnsweredForUnknownTargets)
{
    Form->SetHelpKeyword("create");
    Form->SetTag(12345);
    EXPECT_TRUE(Click("Button1").is_null());  // "create" with no form for Tag
    // A failed create leaves the keyword as it was.
    EXPECT_EQ(Form->HelpKeyword(), "create");
    Form->SetHelpKeyword("");
    EXPECT_TRUE(Click("SilentButton").is_null());
    Form->SetHelpKeyword("normal");
    EXPECT_TRUE(Click("NoSuchControl").is_null());
    // None of these set a status; only an unknown form does.
    EXPECT_EQ(LastStatus, 0u);
    // An unknown form is answered: the page must learn that it is gone.
    EXPECT_TRUE(Send(qbEvent, R"({"m":"event","i":1,"c":"Button1"})").is_null());
    EXPECT_EQ(LastStatus, 404u);
    EXPECT_EQ(Traces.back(), " -> No Form");
    EXPECT_TRUE(Send(qbEvent, R"({"m":"event","i":-5,"c":"Button1"})").is_null());
    EXPECT_EQ(LastStatus, 404u);
    // A form id that is not a number, or none at all, throws.
    EXPECT_THROW(Send(qbEvent, R"({"m":"event","i":"x","c":"Button1"})"), std::runtime_error);
    EXPECT_THROW(Send(qbEvent, R"({"m":"event","c":"Button1"})"), std::runtime_error);
}

// While tracing (or in development mode) the page is shown what failed
// and what to do; otherwise the failure goes up and the page hears nothing.
TEST_F(Event, HandlerFailureRaisesAndTheSessionLivesOn)
{
    const auto shown = Click("FailButton");
    EXPECT_EQ(shown["m"], "update");
    const std::string script = shown["o"];
    EXPECT_NE(script.find("this.$message({message:"), std::string::npos) << script;
    EXPECT_NE(script.find("control FailButton, onclick: handler failed (an exception left the app"), std::string::npos)
        << script;
    // With tracing off, the handler's exception leaves Send instead of becoming a message script.
    Server.Trace->SetTracing(false);
    EXPECT_THROW(Click("FailButton"), std::runtime_error);
    EXPECT_EQ(Click("Button1")["m"], "update");
}

TEST_F(Event, FormClosedByItsOwnHandlerIsFreedAfterTheAnswer)
{
    const auto handle = Form->Handle();
    EXPECT_EQ(Click("CloseButton")["m"], "update");
    EXPECT_EQ(Screen->FindForm(handle), Form) << "still alive while the event was answered";
    // The close is posted, so the form exists while the answer is built; RunPosted frees it and
    // later events find no form.
    Loop.RunPosted();
    EXPECT_EQ(Screen->FindForm(handle), nullptr);
    EXPECT_TRUE(Click("Button1").is_null());
}

TEST_F(Event, SweepDuringAPumpingHandlerWaits)
{
    Elapsed = 5000;  // far past the deadline
    Form->SetTop(0);
    Form->FindComponent("Button1")->SetTag(0);
    // The handler posts a sweep and pumps messages, so the sweep runs inside the handler with
    // every deadline passed.
    static_cast<TButton*>(Form->FindComponent("Button1"))->OnClick = [this](TObject*) {
        Loop.Post([this] { qbSweepSessions({[this] { return Elapsed; }, [](const std::string&) {}, [](const std::string&) {}}); });
        Application->ProcessMessages();
    };
    EXPECT_EQ(Click("Button1")["m"], "update");
    EXPECT_NE(LastSession(), nullptr);
}

TEST_F(Event, ScreenChange)
{
    struct Case {
        const char* members;
        const char* caption;
        const char* os;
    } cases[] = {
        {R"("os":2,"orientation":"90")", "self right other 800x600 ", "2"},
        {R"("os":1,"orientation":"180")", "self left alt 800x600 ", "1"},
        {R"("orientation":"undefined")", "self left alt 800x600 ", "1"},  // no os reads as PC
    };
    for (const auto& c : cases) {
        // Each case sends new screen sizes; the form writes a caption into Label1 and the sizes
        // into its bag, where qbGetProp reads them.
        const TJson reply = Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":"_screen",)" + c.members +
                                              R"(,"clientwidth":780,"clientheight":500,"innerwidth":790,"innerheight":510,"width":800,"height":600})");
        EXPECT_EQ(reply["m"], "update") << c.members;
        const std::string caption = static_cast<TLabel*>(Form->FindComponent("Label1"))->Caption();
        EXPECT_EQ(caption.substr(0, std::string(c.caption).size()), c.caption) << c.members;
        EXPECT_EQ(qbGetProp(Form, "os"), c.os);
        EXPECT_EQ(qbGetProp(Form, "screenwidth"), "800");
        EXPECT_EQ(qbGetProp(Form, "innerheight"), "510");
    }
    // A width that is not a number throws.
    EXPECT_THROW(Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":"_screen","width":"wide","height":1})"),
                 std::runtime_error);

    // Without an OnMouseUp handler the screen event is answered ok and the bag in Hint stays
    // exactly as it was.
    Form->OnMouseUp = nullptr;
    const std::string bag = Form->Hint();
    EXPECT_EQ(Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":"_screen","width":1,"height":1})"),
              TJson::parse(R"({"m":"ok"})"));
    EXPECT_EQ(Form->Hint(), bag);
}

TEST_F(Event, CookiesKeepTheirPlaceAndTakeNewValues)
{
    const auto cookie = [this](const char* name, const char* value) {
        return Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":"_cookie","name":")" + name + R"(","v":")" + value + R"("})");
    };
    // Cookies live as a _cookies object inside the JSON bag in Hint.
    Form->SetHint("");
    EXPECT_EQ(cookie("a", "1"), TJson::parse(R"({"m":"ok"})"));
    EXPECT_EQ(Form->Hint(), R"({"_cookies":{"a":"1"}})");
    cookie("b", "2");
    // Setting a again keeps it before b.
    cookie("a", "3");
    EXPECT_EQ(Form->Hint(), R"({"_cookies":{"a":"3","b":"2"}})");
    // A bag that is not valid JSON is replaced, losing the earlier cookies.
    Form->SetHint("{broken}");
    cookie("c", "4");
    EXPECT_EQ(Form->Hint(), R"({"_cookies":{"c":"4"}})");
}

TEST_F(Event, ScrollPositionRoundsHalvesToEven)
{
    std::intptr_t seen = -1;
    // Before any OnHelp handler is set, a scroll is answered ok and reaches nothing.
    EXPECT_EQ(Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":"_scroll","v":"99.5"})"), TJson::parse(R"({"m":"ok"})"));
    Form->OnHelp = [&](std::uint16_t, std::intptr_t data, bool&) {
        seen = data;
        return true;
    };
    // With a handler, its data is the position rounded half to even: 99.5 gives 100, 98.5 gives
    // 98; text or an empty value gives 0.
    for (auto [v, data] : {std::pair{"99.5", 100}, {"98.5", 98}, {"12", 12}, {"text", 0}, {"", 0}}) {
        EXPECT_EQ(Send(qbEvent, R"({"m":"event","i":)" + Handle + R"(,"c":"_scroll","v":")" + v + R"("})")["m"], "update");
        EXPECT_EQ(seen, data) << v;
    }
}

TEST_F(Event, HeartbeatMovesTheDeadline)
{
    // SnapBuffer holds the deadline, 600 past the elapsed time rounded half to even: 1000.5 gives
    // 1600 and 1001.5 gives 1602.
    for (auto [elapsed, deadline] : {std::pair{1000.0, 1600}, {1000.5, 1600}, {1001.5, 1602}}) {
        Elapsed = elapsed;
        EXPECT_EQ(Send(qbHeart, R"({"m":"heart","i":)" + Handle + "}"), TJson::parse(R"({"m":"ok"})"));
        EXPECT_EQ(Form->SnapBuffer(), deadline) << elapsed;
    }
    EXPECT_TRUE(Send(qbHeart, R"({"m":"heart","i":7})").is_null());
    EXPECT_EQ(LastStatus, 404u);
    // Heartbeats for the live form add no trace line; only the unknown one does.
    EXPECT_EQ(Traces, std::vector<std::string>{" -> No Form"});
}

// The answer path with plain text, as the page's answer reads once decoded:
// an answer counts only for the dialog that waits for it, and once; the bag,
// the box's callback and OnStartDock see nothing of any other.
TEST_F(Event, AnAnswerCountsOnlyForTheDialogWaitingForIt)
{
    int docked = 0;
    Form->OnStartDock = [&](TObject*, TDragDockObject*&) { ++docked; };
    std::vector<TModalResult> answers;
    qb::MessageBox(Form, "Sure?", "", {mbOK, mbCancel}, [&](TModalResult answer) { answers.push_back(answer); });
    std::smatch match;
    const std::string script = Form->HelpFile();
    // The box's method name is not known in advance, so it is read back from the script the box
    // left in HelpFile.
    ASSERT_TRUE(std::regex_search(script, match, std::regex("message_box_method=\"([^\"]+)\"")));
    const std::string box = match[1].str();
    qb::InputQuery(Form, "Who are you?", "Name", "", "askname");

    const struct {
        std::string method, value;
        bool taken;
        int docked;
        std::vector<TModalResult> answers;
    } steps[] = {
        {"askage", "x", false, 0, {}},  // no query under that method
        {box, "3", false, 0, {}},       // no button of the box
        {box, "2", true, 0, {mrCancel}},
        {box, "2", false, 0, {mrCancel}},  // once
        {"askname", "Bob Smith", true, 1, {mrCancel}},
        {"askname", "Mallory", false, 1, {mrCancel}},  // once
    };
    std::string lastMethod, lastValue;
    // The answered properties change only when an answer is taken; the box's answer reaches its
    // callback but not OnStartDock, and the query's reaches OnStartDock; a repeat is refused
    // because the dialog no longer waits.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.method + " " + step.value);
        EXPECT_EQ(qbAnswerInteraction(Form, step.method, step.value), step.taken);
        if (step.taken) lastMethod = step.method, lastValue = step.value;
        EXPECT_EQ(docked, step.docked);
        EXPECT_EQ(answers, step.answers);
        EXPECT_EQ(qbGetProp(Form, "interactionmethod"), lastMethod);
        EXPECT_EQ(qbGetProp(Form, "interactionvalue"), lastValue);
    }
}

// An answer nothing waits for reaches no handler and gets no answer, as an
// event the server cannot act on; the session goes on.
TEST_F(Event, AnAnswerWithNoDialogOpenIsRefused)
{
    int docked = 0;
    Form->OnStartDock = [&](TObject*, TDragDockObject*&) { ++docked; };
    // No reply and no status, only a trace line; nothing reaches the bag or OnStartDock, and the
    // next click is still served.
    EXPECT_TRUE(
        Send(qbInteraction, R"({"m":"interaction","i":)" + Handle + R"(,"s":"inputquery","t":"askname","v":"Mallory"})").is_null());
    EXPECT_EQ(LastStatus, 0u);
    EXPECT_EQ(Traces, std::vector<std::string>{" -> No dialog waits for this answer"});
    EXPECT_EQ(docked, 0);
    EXPECT_EQ(qbGetProp(Form, "interactionvalue"), "");
    EXPECT_EQ(Click("Button1")["m"], "update");
}

TEST_F(Event, InteractionWritesTheAnswerAndCallsTheHook)
{
    // An InputQuery with no method name waits under processinputquery.
    qb::InputQuery(Form, "", "", "");
    Form->SetHelpFile("alert(2);");  // left from outside an event: sent now
    const TJson reply =
        Send(qbInteraction, R"({"m":"interaction","i":)" + Handle + R"(,"s":"inputquery","t":"processinputquery","v":""})");
    EXPECT_EQ(reply, TJson::parse(R"({"m":"update","o":"alert(2);"})"));
    EXPECT_EQ(qbGetProp(Form, "interactionmethod"), "processinputquery");
    EXPECT_EQ(qbGetProp(Form, "interactionvalue"), "");

    int calls = 0;
    // OnStartDock runs with a null sender after the answer is written, so it can read
    // interactionvalue, and its caption change is in the reply.
    Form->OnStartDock = [&](TObject* sender, TDragDockObject*&) {
        EXPECT_EQ(sender, nullptr);
        ++calls;
        static_cast<TButton*>(Form->FindComponent("Button1"))->SetCaption(qbGetProp(Form, "interactionvalue"));
    };
    qb::InputQuery(Form, "", "", "", "ask");
    Form->SetHelpFile("");  // the page has its query open
    EXPECT_EQ(Send(qbInteraction, R"({"m":"interaction","i":)" + Handle + R"(,"t":"ask","v":"hello"})")["o"],
              "this.Button1__caption=\"hello\";");
    EXPECT_EQ(calls, 1);
    Traces.clear();
    // Unlike the event and heartbeat paths, an unknown form here gets 404 with no trace line.
    EXPECT_TRUE(Send(qbInteraction, R"({"m":"interaction","i":3,"t":"ask","v":"x"})").is_null());
    EXPECT_EQ(LastStatus, 404u);
    EXPECT_TRUE(Traces.empty());
}
