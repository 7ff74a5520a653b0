/*
 * Checks the page helpers that turn calls on a form into script text and read page facts back. The
 * script and dialog helpers append JavaScript to the form's HelpFile, which the tests read and
 * clear between steps with SetHelpFile(""). Page facts come from a JSON object stored in the
 * form's Hint. Message boxes and input queries are answered through TakeAnswer, which must match
 * both the form and the method the script named, and which runs a waiting callback at most once.
 */
#include <gtest/gtest.h>

#include <vector>

#include <quibo/Forms.h>
#include <quibo/Page.h>

// ShowForm tags form with the keyword create and stores next's handle in its Tag. Screen snap and
// the snap buffer pass on to the next form only when set. Later helpers append to HelpFile in call
// order, with their text quoted and escaped.
TEST(Page, AnswerModesAndScripts)
{
    TForm form(nullptr), next(nullptr);
    qb::ShowForm(&form, &next);
    EXPECT_EQ(form.HelpKeyword(), "create");
    EXPECT_EQ(form.Tag(), next.Handle());
    EXPECT_FALSE(next.ScreenSnap());
    TForm session(nullptr), following(nullptr);
    session.SetScreenSnap(true);
    session.SetSnapBuffer(700);
    qb::ShowForm(&session, &following);
    EXPECT_TRUE(following.ScreenSnap());
    EXPECT_EQ(following.SnapBuffer(), 700);

    qb::RunScript(&form, "a();");
    qb::SetCookie(&form, "user", "Zoë", 7);
    qb::ShowMessage(&form, "Saved", qb::TMessageKind::Success);
    EXPECT_EQ(form.HelpFile(), "a();this.qbsetcookie(\"user\",\"Zoë\",7);"
                               "this.$message({message:\"Saved\",type:\"success\",showClose:true});");

    form.SetHelpFile("");
    qb::InputQuery(&form, "Name", "Your name", "x\"y");
    EXPECT_EQ(form.HelpFile(), "this.input_query_caption=\"Name\";this.input_query_inputname=\"Your name\";"
                               "this.input_query_inputdefault=\"x\\\"y\";this.input_query_method=\"processinputquery\";"
                               "this.input_query_visible=true;");
}

TEST(Page, ScriptStringsCannotBreakOut)
{
    struct Case {
        const char* text;
        const char* literal;
    } cases[] = {
        {"plain", "\"plain\""},
        {"</script><script>alert(1)</script>", "\"\\u003C/script>\\u003Cscript>alert(1)\\u003C/script>\""},
        {"a\"b\\c\nd", "\"a\\\"b\\\\c\\nd\""},
        {"\u2028", "\"\\u2028\""},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::ScriptString(c.text), c.literal) << c.text;
}

// Numbers in the facts read back as text, and a missing key or a Hint that is not JSON gives an
// empty string. In params, & splits pairs and a key without = reads as empty. + and %XX decode, so
// %22 gives a quote and %2B a plus, while %zz stays as written. Keys match whole, so i finds
// nothing. IsPhone holds at an inner width of 390 but not 1280.
TEST(Page, FactsFromTheBag)
{
    TForm form(nullptr);
    form.SetHint(R"({"os":"1","innerwidth":"390","params":"id=7&name=a b&flag&who=Zo%C3%AB+%22Q%22%2B%zz","_cookies":{"user":"Zoë"},"n":5})");
    EXPECT_EQ(qb::PageFact(&form, "os"), "1");
    EXPECT_EQ(qb::PageFact(&form, "n"), "5");
    EXPECT_EQ(qb::PageFact(&form, "missing"), "");
    EXPECT_EQ(qb::QueryParam(&form, "id"), "7");
    EXPECT_EQ(qb::QueryParam(&form, "name"), "a b");
    EXPECT_EQ(qb::QueryParam(&form, "flag"), "");
    EXPECT_EQ(qb::QueryParam(&form, "who"), "Zoë \"Q\"+%zz");
    EXPECT_EQ(qb::QueryParam(&form, "i"), "");
    EXPECT_EQ(qb::Cookie(&form, "user"), "Zoë");
    EXPECT_EQ(qb::Cookie(&form, "other"), "");
    EXPECT_TRUE(qb::IsPhone(&form));
    form.SetHint(R"({"os":"1","innerwidth":"1280"})");
    EXPECT_FALSE(qb::IsPhone(&form));
    form.SetHint("not json");
    EXPECT_EQ(qb::PageFact(&form, "os"), "");
    EXPECT_FALSE(qb::IsPhone(&form));
}

namespace {
// What a message box's script set: the member's value as the script wrote it.
std::string BoxMember(const TForm& form, const std::string& member)
{
    const std::string& script = form.HelpFile();
    const std::string key = "this.message_box_" + member + "=";
    // The last assignment wins, so a later box overrides an earlier one. The value runs to the
    // next semicolon with its quotes kept, and (none) comes back when there is no assignment.
    const auto start = script.rfind(key);
    if (start == std::string::npos) return "(none)";
    const auto value = start + key.size();
    return script.substr(value, script.find(';', value) - value);
}

std::string BoxMethod(const TForm& form)
{
    const std::string quoted = BoxMember(form, "method");
    // Drops the first and last characters, the quotes around the method name. Anything under two
    // characters comes back unchanged.
    return quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : quoted;
}
}  // namespace

// The dialog type picks caption, icon and colour. The method name varies, so the expected script
// reads it from the form. With mtCustom the caption falls back to the application title and the
// icon is empty, while MessageBox keeps its given caption.
TEST(MessageBox, ScriptOpensTheBoxWithTextCaptionAndIcon)
{
    Application->SetTitle("Shop");
    TForm form(nullptr);
    qb::MessageDlg(&form, "Delete \"x\"?\n</script>", mtConfirmation, {mbYes, mbNo});
    EXPECT_EQ(form.HelpFile(), "this.message_box_caption=\"Confirm\";"
                               "this.message_box_text=\"Delete \\\"x\\\"?\\n\\u003C/script>\";"
                               "this.message_box_icon=\"el-icon-question\";this.message_box_color=\"#409EFF\";"
                               "this.message_box_buttons=[{r:6,t:\"Yes\"},{r:7,t:\"No\"}];this.message_box_escape=0;"
                               "this.message_box_method=\"" + BoxMethod(form) + "\";this.message_box_visible=true;");
    form.SetHelpFile("");
    qb::MessageDlg(&form, "Saved", mtCustom, {});
    EXPECT_EQ(BoxMember(form, "caption"), "\"Shop\"");
    EXPECT_EQ(BoxMember(form, "icon"), "\"\"");
    form.SetHelpFile("");
    qb::MessageBox(&form, "Disk full", "Backup", {mbRetry, mbCancel}, {}, mtError);
    EXPECT_EQ(BoxMember(form, "caption"), "\"Backup\"");
    EXPECT_EQ(BoxMember(form, "icon"), "\"el-icon-error\"");
    // Application is shared, so its title is cleared for later tests.
    Application->SetTitle("");
}

// Buttons show in one order whatever order the app names them in; Esc and
// the X give Cancel, else Close, else the only button, else nothing.
TEST(MessageBox, ButtonsAndTheAnswerOfClosing)
{
    // Duplicates collapse, and an empty set shows OK alone. Escape is 0 when there is no Cancel,
    // no Close and more than one button, as with Yes and No.
    struct Case {
        TMsgDlgButtons buttons;
        const char* shown;
        const char* escape;
    } cases[] = {
        {{}, R"([{r:1,t:"OK"}])", "1"},
        {{mbOK, mbOK}, R"([{r:1,t:"OK"}])", "1"},
        {{mbNo, mbYes}, R"([{r:6,t:"Yes"},{r:7,t:"No"}])", "0"},
        {{mbCancel, mbOK}, R"([{r:1,t:"OK"},{r:2,t:"Cancel"}])", "2"},
        {{mbYes, mbNo, mbCancel}, R"([{r:6,t:"Yes"},{r:7,t:"No"},{r:2,t:"Cancel"}])", "2"},
        {{mbIgnore, mbRetry, mbAbort}, R"([{r:3,t:"Abort"},{r:4,t:"Retry"},{r:5,t:"Ignore"}])", "0"},
        {{mbClose, mbYesToAll, mbNoToAll, mbAll},
         R"([{r:12,t:"All"},{r:13,t:"No to All"},{r:14,t:"Yes to All"},{r:8,t:"Close"}])", "8"},
        {{mbClose, mbCancel}, R"([{r:2,t:"Cancel"},{r:8,t:"Close"}])", "2"},
    };
    for (const auto& c : cases) {
        TForm form(nullptr);
        qb::MessageBox(&form, "text", "caption", c.buttons);
        EXPECT_EQ(BoxMember(form, "buttons"), c.shown) << c.shown;
        EXPECT_EQ(BoxMember(form, "escape"), c.escape) << c.shown;
    }
}

// An answer counts only as the exact decimal result of one of this box's buttons, given under its
// method on this form. Refused answers leave the box waiting. The first accepted one consumes it,
// so 7 is then refused.
TEST(MessageBox, TheAnswerReachesTheWaitingCallbackOnce)
{
    TForm form(nullptr), other(nullptr);
    std::vector<TModalResult> answers;
    qb::MessageDlg(&form, "Sure?", mtConfirmation, {mbYes, mbNo}, [&](TModalResult r) { answers.push_back(r); });
    const std::string method = BoxMethod(form);
    // Not a button of this box, not a number, not this box, not this form.
    for (const char* value : {"2", "0", "", "6x", " 6", "-6"}) EXPECT_FALSE(qb::TakeAnswer(&form, method, value)) << value;
    EXPECT_FALSE(qb::TakeAnswer(&form, "askname", "6"));
    EXPECT_FALSE(qb::TakeAnswer(&other, method, "6"));
    EXPECT_TRUE(answers.empty());

    EXPECT_TRUE(qb::TakeAnswer(&form, method, "6"));
    EXPECT_FALSE(qb::TakeAnswer(&form, method, "7"));
    EXPECT_EQ(answers, std::vector<TModalResult>{mrYes});

    // A box opened while one waits replaces it; a box opened by an answer
    // waits in its turn.
    qb::MessageBox(&form, "first", "", {mbOK}, [&](TModalResult r) { answers.push_back(100 + r); });
    const std::string first = BoxMethod(form);
    qb::MessageBox(&form, "second", "", {mbOK, mbCancel}, [&](TModalResult r) {
        answers.push_back(200 + r);
        qb::MessageBox(&form, "third", "", {mbOK}, [&](TModalResult r3) { answers.push_back(300 + r3); });
    });
    const std::string second = BoxMethod(form);
    EXPECT_NE(first, second);
    // The second box replaced the first, so the first's method is refused. The second's callback
    // opens a third box, which waits under a new method, giving 202 and then 301.
    EXPECT_FALSE(qb::TakeAnswer(&form, first, "1"));
    EXPECT_TRUE(qb::TakeAnswer(&form, second, "2"));
    EXPECT_TRUE(qb::TakeAnswer(&form, BoxMethod(form), "1"));
    EXPECT_EQ(answers, (std::vector<TModalResult>{mrYes, 202, 301}));

    // Without a callback the answer is taken all the same.
    qb::MessageBox(&form, "note", "", {});
    // An empty button set shows OK, result 1, which is taken even without a callback.
    EXPECT_TRUE(qb::TakeAnswer(&form, BoxMethod(form), "1"));
}

// An input query's answer counts under its own method, once; the page has
// one query and one message box, and each waits apart from the other.
TEST(InputQuery, OnlyTheOpenQueryTakesAnAnswerAndOnlyOnce)
{
    TForm form(nullptr), other(nullptr);
    // WaitingDialog reports which kind of dialog waits under a method on a form without consuming
    // it, while TakeAnswer consumes it. Before any query, and after its one answer, nothing waits.
    EXPECT_EQ(qb::WaitingDialog(&form, "askname", "Mallory"), qb::TDialogKind::None);
    EXPECT_FALSE(qb::TakeAnswer(&form, "askname", "Mallory"));

    qb::InputQuery(&form, "Who?", "Name", "", "askname");
    EXPECT_EQ(qb::WaitingDialog(&form, "askname", "Mallory"), qb::TDialogKind::InputQuery);
    EXPECT_EQ(qb::WaitingDialog(&form, "askage", "Mallory"), qb::TDialogKind::None);
    EXPECT_EQ(qb::WaitingDialog(&other, "askname", "Mallory"), qb::TDialogKind::None);
    EXPECT_TRUE(qb::TakeAnswer(&form, "askname", "Mallory"));
    EXPECT_FALSE(qb::TakeAnswer(&form, "askname", "Mallory"));
    EXPECT_EQ(qb::WaitingDialog(&form, "askname", ""), qb::TDialogKind::None);

    // A second query replaces the first; a box waits beside it.
    std::vector<TModalResult> answers;
    qb::InputQuery(&form, "First", "", "", "first");
    qb::MessageBox(&form, "Sure?", "", {mbOK}, [&](TModalResult r) { answers.push_back(r); });
    // With no method given, the query waits under processinputquery and replaces the one named
    // first. The box opened between them keeps waiting under its own method, so each takes its
    // answer apart from the other.
    qb::InputQuery(&form, "Second", "", "");
    EXPECT_EQ(qb::WaitingDialog(&form, "first", "x"), qb::TDialogKind::None);
    EXPECT_FALSE(qb::TakeAnswer(&form, "first", "x"));
    EXPECT_EQ(qb::WaitingDialog(&form, "processinputquery", "x"), qb::TDialogKind::InputQuery);
    EXPECT_EQ(qb::WaitingDialog(&form, BoxMethod(form), "1"), qb::TDialogKind::MessageBox);
    EXPECT_TRUE(qb::TakeAnswer(&form, "processinputquery", "x"));
    EXPECT_TRUE(qb::TakeAnswer(&form, BoxMethod(form), "1"));
    EXPECT_EQ(answers, std::vector<TModalResult>{mrOk});
}
