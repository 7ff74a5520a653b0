#include <gtest/gtest.h>

#include <quibo/Forms.h>
#include <quibo/Page.h>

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

TEST(Page, FactsFromTheBag)
{
    TForm form(nullptr);
    form.SetHint(R"({"os":"1","innerwidth":"390","params":"id=7&name=a b&flag","_cookies":{"user":"Zoë"},"n":5})");
    EXPECT_EQ(qb::PageFact(&form, "os"), "1");
    EXPECT_EQ(qb::PageFact(&form, "n"), "5");
    EXPECT_EQ(qb::PageFact(&form, "missing"), "");
    EXPECT_EQ(qb::QueryParam(&form, "id"), "7");
    EXPECT_EQ(qb::QueryParam(&form, "name"), "a b");
    EXPECT_EQ(qb::QueryParam(&form, "flag"), "");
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
