/*
 * Runs the init step through the session fixture and checks what it leaves behind: each test sends
 * an init message, takes the newest test-app form as the session, and inspects its properties, its
 * hint bag, a label the screen hook writes, the trace lines and the returned page. Further tests
 * cover deadline rounding, the hook's arguments, the not-exist page for unusable apps, placeholder
 * filling and metrics labels. The fixture's Elapsed value feeds the snap deadline, and tracing
 * stays on unless a test turns it off.
 */
#include <fstream>

#include <quibo/StdCtrls.h>

#include "ResourceLocation.h"
#include "SessionFixture.h"

namespace {
// An empty subclass, so these tests share the fixture under the name Init.
class Init : public TSessionTest {};
}  // namespace

TEST_F(Init, BuildsTheSessionAndAnswersItsPage)
{
    // Message adds "os":1 and "orientation":"90" by default, and Run returns the "o" text of the
    // html reply.
    const std::string page = Run(Message("demo.qb"));
    TForm* form = LastSession();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ScreenSnap());
    // With the fixture's Elapsed of 100.4 the deadline is 700.
    EXPECT_EQ(form->SnapBuffer(), 700);
    EXPECT_TRUE(form->Visible());
    // 77 is the FormsParkingWindow the fixture sets on the server.
    EXPECT_EQ(form->ParentWindow(), 77);

    // DllHandle is the Inst of the first registered app, so the expected bag is built at run time.
    const std::string inst = std::to_string(AppRegistry.at(0).Inst);
    // Every member arrives as text: "os":1 becomes "1" and 1.5 becomes "1.5". The params are
    // unescaped, the repeated availheight appears once, shuntflag is Send's default of 42, and
    // truewidth and trueheight are the screen size times the pixel ratio, 1920 × 1.5 = 2880 and
    // 1080 × 1.5 = 1620.
    const std::string bag = R"({"m":"init","class":"demo","ip":"","DllHandle":")" + inst +
                            R"(","os":"1","screenwidth":"1920","screenheight":"1080","innerwidth":"1280",)"
                            R"("innerheight":"700","clientwidth":"1263","clientheight":"700","availwidth":"1920",)"
                            R"("availheight":"1040","bodywidth":"1263","bodyheight":"0","orientation":"90",)"
                            R"("devicepixelratio":"1.5","params":"a=1&n=é&z=中","shuntflag":"42","truewidth":"2880",)"
                            R"("trueheight":"1620"})";
    EXPECT_EQ(form->Hint(), bag);
    // The screen hook saw the bag before the deadline was set.
    EXPECT_EQ(static_cast<TLabel*>(form->FindComponent("Label1"))->Caption(), "self right alt 1920x1080 " + bag);

    // Eleven fixed step lines, then the reply itself as the twelfth.
    ASSERT_EQ(Traces.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(Traces.begin(), Traces.begin() + 11),
              (std::vector<std::string>{" -> Enter Init", "Load Apps dll.", "0 Assigned fLoad.", "1 fLoad Form Success.",
                                        "2 qbSetProp Success.", "3 qbSetProp Success.", "4 Hide Form Success.",
                                        "5 qbSetProp Success.", "6 oForm.Showed .", "7 Before qbFormToHtml.",
                                        "8 After qbFormToHtml."}));
    // 17 characters cover {"m":"html","o":" exactly.
    EXPECT_EQ(Traces.back().substr(0, 17), R"({"m":"html","o":")");

    EXPECT_NE(page.find("<title>Test app</title>"), std::string::npos);
    EXPECT_NE(page.find(std::to_string(form->Handle())), std::string::npos);
    // No "[!" left means every placeholder in the page was filled.
    EXPECT_EQ(page.find("[!"), std::string::npos);
    // The page is also written byte for byte to _qbtemp.html in the base folder.
    std::ifstream dump(Server.BaseFolder / "_qbtemp.html", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dump), {}), page);
}

TEST_F(Init, DeadlineRoundsHalvesToEven)
{
    // 101.5 and 102.5 reach the same deadline, 702, so halves round to the even neighbour. 100.4
    // gives 700, the value the first test expects.
    for (auto [elapsed, deadline] : {std::pair{100.4, 700}, {101.5, 702}, {102.5, 702}}) {
        Elapsed = elapsed;
        Run(Message("demo.qb"));
        EXPECT_EQ(LastSession()->SnapBuffer(), deadline) << elapsed;
    }
}

// Per these cases, orientation 90 or -90 gives "right" and anything else "left", including
// "undefined". os 1 gives "alt" and 7 gives "other".
TEST_F(Init, ScreenHookArguments)
{
    struct Case {
        const char* extra;
        const char* caption;
    } cases[] = {
        {R"(,"os":1,"orientation":"-90")", "self right alt 1920x1080 "},
        {R"(,"os":1,"orientation":"180")", "self left alt 1920x1080 "},
        {R"(,"os":1,"orientation":"undefined")", "self left alt 1920x1080 "},
        {R"(,"os":7,"orientation":"0")", "self left other 1920x1080 "},
    };
    for (const auto& c : cases) {
        Run(Message("demo.qb", c.extra));
        const std::string caption = static_cast<TLabel*>(LastSession()->FindComponent("Label1"))->Caption();
        // Only the prefix is compared, because the bag follows it in the caption.
        EXPECT_EQ(caption.substr(0, std::string(c.caption).size()), c.caption) << c.extra;
    }
}

TEST_F(Init, AppsOwnBagMembersComeFirst)
{
    // The params unescape to hint=height, which makes the test app put its own "height":"300"
    // ahead of the server's members. 34 characters reach just past "class".
    Run(R"({"m":"init","url":"demo.qb","params":"hint%3Dheight","os":1,"screenwidth":1,"screenheight":2})");
    EXPECT_EQ(LastSession()->Hint().substr(0, 34), R"({"height":"300","m":"init","class")");
}

TEST_F(Init, UnusableAppsGetTheNotExistPage)
{
    struct Case {
        std::string message;
        std::size_t traces;  // before the reply's own line
        bool session;
        const char* advice;  // what the page says below its text while tracing
    } cases[] = {
        {Message("nothere.qb"), 2, false, "app &#34;nothere&#34;: there is no "},
        {Message("noload.qb"), 2, false, "noload.so exports no qbLoad; define QB_EXPORT TForm* qbLoad("},
        {Message("qb"), 2, false, "no app can be named &#34;&#34;"},
        {Message("../apps/demo.qb"), 2, false, "no app can be named &#34;../apps/demo&#34;"},
        {R"({"m":"init","url":"demo.qb","params":"fail%3Dnull","os":1,"screenwidth":1,"screenheight":2})", 3, false,
         "qbLoad returned no form (return the app&#39;s form from it)"},
        {R"({"m":"init","url":"demo.qb","params":"fail%3Dthrow","os":1,"screenwidth":1,"screenheight":2})", 3, false,
         "catch it there"},
        {R"({"m":"init","url":"demo.qb","params":"","os":"pc","screenwidth":1,"screenheight":2})", 7, true, "Init: "},
        {R"({"m":"init","url":"demo.qb","params":""})", 7, true, "Init: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Server.Trace->SetTracing(true);
        // Counting forms beforehand tells whether this case made a new one.
        const int before = Screen->FormCount();
        const std::string page = Run(c.message);
        // The page's own text stays as it is, the advice below it.
        const std::string own = std::string(qbNotExistPage).substr(0, std::string(qbNotExistPage).rfind("</body>"));
        EXPECT_EQ(page.substr(0, own.size()), own);
        EXPECT_NE(page.find(c.advice), std::string::npos) << page;
        EXPECT_EQ(Traces.size(), c.traces + 1);
        TForm* made = Screen->FormCount() > before ? LastSession() : nullptr;
        EXPECT_EQ(made != nullptr, c.session);
        if (made) {
            // A failed init leaves a session that the sweep will end.
            EXPECT_TRUE(made->ScreenSnap());
            EXPECT_EQ(made->SnapBuffer(), 700);
            // Deleted so the next case's LastSession cannot pick it up.
            delete made;
        }
        // Without tracing (nor development mode) the page is the plain one.
        Server.Trace->SetTracing(false);
        EXPECT_EQ(Run(c.message), qbNotExistPage);
        if (Screen->FormCount() > before) delete LastSession();
    }
}

TEST_F(Init, NoHookNoCall)
{
    Run(R"({"m":"init","url":"demo.qb","params":"hook%3Dnone","os":1,"screenwidth":1,"screenheight":2})");
    EXPECT_EQ(static_cast<TLabel*>(LastSession()->FindComponent("Label1"))->Caption(), "");
}

// The libraries come from the resource location, the page runtime from the
// server's own dist/ in every location.
TEST(FillPlaceholders, EveryOccurrenceInOrder)
{
    TForm form(nullptr);
    form.SetCaption("[!handle!]");
    TResourceLocation resources;
    resources.SetLocalPrefix("dist/v-1");
    resources.SetThirdPrefix("https://cdn.example/q");
    resources.SetSource(EResourceSource::Third);
    const std::string page = qbFillPlaceholders(
        "[!caption!]|[!handle!]|[!handle!]|[!classname!]|[!shuntflag!]|[!resource!]|[!runtime!]", form, 7, resources);
    const std::string handle = std::to_string(form.Handle());
    // The caption goes in first, so a caption holding a placeholder is filled too.
    EXPECT_EQ(page, handle + "|" + handle + "|" + handle + "|TForm|7|https://cdn.example/q|dist/v-1");
    // It is text in the page's markup.
    form.SetCaption("</title><script>alert('x&y')</script>");
    // The caption is HTML-escaped, so it cannot close the title or open a script.
    EXPECT_EQ(qbFillPlaceholders("<title>[!caption!]</title>", form, 0, resources),
              "<title>&lt;/title&gt;&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;</title>");
}

// Sessions count under the app's own name, whatever letter case the page
// used: one label per app, not one per spelling.
TEST_F(Init, MetricsNameTheAppItself)
{
    TServerMetrics metrics;
    // Reset to null at the end, since the metrics object is local and would dangle.
    Server.Metrics = &metrics;
    for (const char* url : {"demo.qb", "DEMO.qb", "DeMo.qb", "dEMO.qb"}) {
        EXPECT_NE(Run(Message(url)), qbNotExistPage) << url;
    }
    const std::string text = metrics.Text(0);
    // All four spellings count under the single label "demo".
    EXPECT_NE(text.find("quibo_sessions_created_total{app=\"demo\"} 4\n"), std::string::npos) << text;
    for (const char* spelling : {"DEMO", "DeMo", "dEMO"}) EXPECT_EQ(text.find(spelling), std::string::npos) << spelling;
    Server.Metrics = nullptr;
}
