/*
 * Tests the whole page qbFormToHtml builds for a form, along with the template filler, the UI
 * library manifest, the joining of its parts and the language tag check. Expected pages are
 * written in a golden notation that Golden turns into exact CR and CR LF line ends. TExpectedPage
 * puts the fixed template pieces together with the parts a test changes: extras, head lines, the
 * app div, control lines, form geometry, data and mounted lines, and the qbstart argument. In the
 * page the head comes first, then the body tag, the includes and the extras. After them come the
 * head lines, the app div and the control and menu lines, then the script with data lines closed
 * by client id and shunt flag, and last the mounted lines with the start call. Placeholders such
 * as [!resource!] are still in the built page.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "PageBuilder.h"
#include "PageTemplate.h"
#include "RenderFixture.h"
#include "Snapshot.h"

namespace {
// Expected pages are written out with three visible marks: "\t" (a backslash
// and a t) is a tab, "␠" is a space (used where a line ends in one), and a
// line ending in "⏎" ends in a bare CR. Every other line ends in CR LF.
std::string Golden(std::string_view text)
{
    // A leading line break is dropped, so a raw string can open on its own line.
    if (text.starts_with('\n')) text.remove_prefix(1);
    std::string out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // A last line without a break is flagged here but still taken whole by the next line.
        EXPECT_NE(end, std::string_view::npos) << "golden text must end with a line break";
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Every two-character "\t" sequence becomes a real tab.
        for (std::size_t at; (at = line.find("\\t")) != std::string::npos;) line.replace(at, 2, "\t");
        // The space mark is several bytes in UTF-8, so its length comes from the string itself
        // rather than being 1.
        for (std::size_t at; (at = line.find("␠")) != std::string::npos;) line.replace(at, std::string_view("␠").size(), " ");
        const std::string_view cr = "⏎";
        // Example: "a⏎\nb\n" becomes "a\rb\r\n".
        if (line.ends_with(cr)) {
            line.resize(line.size() - cr.size());
            out += line + "\r";
        } else {
            out += line + "\r\n";
        }
    }
    return out;
}

// These head lines end in a bare CR in the page, and the blank one is a lone CR.
constexpr std::string_view HeadTemplate = R"~(
<!DOCTYPE html>⏎
<html lang="[!lang!]">⏎
⏎
<head>⏎
<meta charset="utf-8">⏎
<meta name="viewport" content="width=device-width, initial-scale=1.0">⏎
<meta http-equiv="X-UA-Compatible" content="ie=edge">⏎
<title>[!caption!]</title>⏎
</head>⏎

)~";

// The pinned libraries from the resource location, then the page's texts
// and the page runtime from the server's own dist/; axios, for pages' own scripts, holds nothing
// up.
constexpr std::string_view IncludeTemplate = R"~(
<script src="[!resource!]/vue.js" type="text/javascript"></script>⏎
<link rel="stylesheet" type="text/css" href="[!resource!]/theme-chalk/index.css" />⏎
<link rel="stylesheet" type="text/css" href="[!runtime!]/quibo.css" />⏎
<script src="[!resource!]/index.js" type="text/javascript"></script>⏎
<script src="[!runtime!]/locale/[!locale!].js" type="text/javascript"></script>⏎
<script src="[!runtime!]/quibo.js" type="text/javascript"></script>⏎
<script src="[!resource!]/axios.min.js" type="text/javascript" async></script>⏎

)~";

// The runtime's mixin brings the dialogs, their state and the methods. No
// line is indented: every blank would go over the wire.
constexpr std::string_view ScriptStart = R"~(
</div>
<script>
new Vue({
mixins: [qbpage],
el: '#app',
data: function () {
return {
)~";

// This closes the data object after the controls' data lines with the client id and shunt flag
// placeholders, then opens mounted.
constexpr std::string_view DataEnd = R"~(
clientid:[!handle!],
shuntflag:[!shuntflag!]
}
},
mounted() {
let me=this;
)~";

// Closes mounted and the Vue options, then the script, body and html; the last line ends in CR LF.
constexpr std::string_view PageEnd = R"~(
}
});
</script>
</body>
</html>
)~";

// The variable parts of the page of a form named Form1, in golden notation.
struct TExpectedPage {
    std::string BodyColor = "#F0F0F0";
    std::string Extras;
    std::string HeadLines;
    // The default div has overflow-y auto and no bound top; a hidden vertical scroll bar and a
    // transparent form change this, as the later tests show.
    std::string AppDiv =
        R"~(<div id="app" style="position:absolute;overflow-x:hidden;overflow-y:auto;left:0;top:0;right:0;bottom:0;margin: 0 auto;background-color:#F0F0F0" :style="{width:Form1__wid,height:Form1__hei}" >)~";
    std::string Controls;  // body lines of controls and menus
    // The defaults are the form's bounds when nothing is set; each is written as a px string in
    // the data lines.
    std::string Top = "0", Width = "640", Height = "480";
    std::string Data;     // data lines of controls and menus
    std::string Mounted;  // mounted lines of controls, then timers
    // The heartbeat, and the listeners for the form's hooks.
    std::string Start = "{heartbeat:[!heartbeat!]}";

    // The form name Form1 is fixed in these lines, so the fixture must name its form to match.
    std::string Text() const
    {
        std::string page = Golden(HeadTemplate);
        page += Golden("<body style=\"background-color:" + BodyColor + "\">\n");
        // Extras and head lines come before the app div and the controls' body lines come after
        // it.
        page += Golden(IncludeTemplate) + Golden(Extras) + Golden(HeadLines) + Golden(AppDiv + "\n");
        page += Golden(Controls) + Golden(ScriptStart);
        page += Golden("Form1__top:\"" + Top + "px\",\n");
        page += Golden("Form1__wid:\"" + Width + "px\",\n");
        page += Golden("Form1__hei:\"" + Height + "px\",\n");
        page += Golden(Data) + Golden(DataEnd) + Golden(Mounted);
        page += Golden("this.qbstart(" + Start + ");\n");
        return page + Golden(PageEnd);
    }
};

class PageBuilder : public RenderTest {
protected:
    // The name is set before any test body runs, so each page's members read Form1__.
    PageBuilder() { FForm.SetName("Form1"); }
    TForm FForm{nullptr};
};
}  // namespace

TEST_F(PageBuilder, EmptyFormGivesTheFixedPage)
{
    // An empty form still gives the full fixed page, ending with the html close tag and CR LF.
    const std::string page = qbFormToHtml(&FForm);
    EXPECT_EQ(page, TExpectedPage{}.Text());
    EXPECT_TRUE(page.ends_with("</html>\r\n"));
}

// Extras come once per plug-in, in registry order, from owned components of
// the plug-in's exact class; the label's plug-in has none.
TEST_F(PageBuilder, PanelWithButtonAndLabel)
{
    // The panel is made first, yet the expected extras list TButton before TPanel, following
    // registry order. There is one extra per class, even with two buttons.
    auto* panel = Make<TPanel>(&FForm, &FForm, "Panel1", "P");
    Make<TButton>(&FForm, panel, "Button1", "OK");
    Make<TLabel>(&FForm, panel, "Label1", "Hi");
    Make<TButton>(&FForm, &FForm, "Button2", "Go");

    TExpectedPage expected;
    expected.Extras = R"~(
<!-- extra TButton -->
<!-- extra TPanel -->
)~";
    expected.Controls = R"~(
<div id="Panel1">
<div id="Button1">
</div><!-- Button1 -->
<span id="Label1"></span>
</div><!-- Panel1 -->
<div id="Button2">
</div><!-- Button2 -->
)~";
    // The panel's subtree comes out in post-order, and only then Button2, its sibling on the form.
    expected.Data = R"~(
Button1__caption: "OK",
Label1__caption: "Hi",
Panel1__caption: "P",
Button2__caption: "Go",
)~";
    // The label gives no mounted line here either.
    expected.Mounted = R"~(
// mounted Button1
// mounted Panel1
// mounted Button2
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

// The menu's lines follow every control's, whatever the component order.
TEST_F(PageBuilder, MainMenuAfterTheControls)
{
    // The menu is made first, yet its body and data lines follow the button's, and it adds no
    // mounted line.
    Make<TMainMenu>(&FForm, nullptr, "MainMenu1");
    Make<TButton>(&FForm, &FForm, "Button1", "OK");

    TExpectedPage expected;
    expected.Extras = R"~(
<!-- extra TButton -->
<!-- extra TMainMenu -->
)~";
    expected.Controls = R"~(
<div id="Button1">
</div><!-- Button1 -->
<div id="MainMenu1">
</div><!-- MainMenu1 -->
)~";
    expected.Data = R"~(
Button1__caption: "OK",
MainMenu1__caption: "",
)~";
    expected.Mounted = R"~(
// mounted Button1
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

namespace {
class TMyTimer : public TTimer {
    QB_CLASS(TMyTimer, TTimer)
    using TTimer::TTimer;
};
}  // namespace

// Enabled timers move into the page once; the server-side timer stops. A
// timer without an interval moves but does not run there, and a name is
// text in the script, never script.
TEST_F(PageBuilder, TimersMoveToThePageOnce)
{
    // Enabled with an interval, this timer moves into the page: it runs there, is disabled here
    // and gets DesignInfo 1.
    auto* timer1 = Make<TTimer>(&FForm, nullptr, "Timer1");
    timer1->SetInterval(1000);
    auto* timer2 = Make<TTimer>(&FForm, nullptr, "Timer2");
    // A disabled timer gives no line, and its DesignInfo is set to 0 whatever it held.
    timer2->SetEnabled(false);
    timer2->SetDesignInfo(5);
    // Only the exact TTimer class moves, so this subclass stays enabled and keeps DesignInfo 5.
    auto* subclassed = Make<TMyTimer>(&FForm, nullptr, "Timer3");
    subclassed->SetDesignInfo(5);
    // The quote in this name is escaped with a backslash in the page line, so the name stays one
    // string argument.
    auto* idle = Make<TTimer>(&FForm, nullptr, "T\");alert(1)//");
    // With interval 0 the timer still moves and is marked 1, but its line says false, so it does
    // not run in the page.
    idle->SetInterval(0);

    TExpectedPage expected;
    // One extra line for all TTimer components.
    expected.Extras = R"~(
<!-- extra TTimer -->
)~";
    expected.Mounted = R"~(
this.qbtimer("Timer1",1000,true);
this.qbtimer("T\");alert(1)//",0,false);
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    EXPECT_FALSE(timer1->Enabled());
    EXPECT_EQ(timer1->DesignInfo(), 1);
    EXPECT_EQ(timer2->DesignInfo(), 0);
    EXPECT_TRUE(subclassed->Enabled());
    EXPECT_EQ(subclassed->DesignInfo(), 5);
    EXPECT_EQ(idle->DesignInfo(), 1);

    // On the second build Timer1 is already disabled, so no timer line comes out and its
    // DesignInfo drops to 0.
    expected.Mounted.clear();
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    EXPECT_EQ(timer1->DesignInfo(), 0);
}

// With a transparent colour the body takes the transparent colour value, white here, while the app
// div keeps the form's own colour. The div's top is bound to Form1__top instead of being fixed at
// 0.
TEST_F(PageBuilder, TransparentColorPlacesTheAppDivAtTheFormsTop)
{
    FForm.SetTransparentColor(true);
    FForm.SetTransparentColorValue(clWhite);
    FForm.SetColor(clRed);
    // A hidden vertical scroll bar turns both overflows into overflow:hidden.
    FForm.VertScrollBar().SetVisible(false);
    FForm.SetTop(30);
    // The width member takes this client width, 320.
    FForm.SetClientWidth(320);

    TExpectedPage expected;
    expected.BodyColor = "#FFFFFF";
    expected.AppDiv =
        R"~(<div id="app" style="position:absolute;overflow:hidden;left:0;right:0;bottom:0;margin: 0 auto;background-color:#FF0000" :style="{top:Form1__top,width:Form1__wid,height:Form1__hei}" >)~";
    expected.Top = "30";
    expected.Width = "320";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

// Without transparency the transparent colour value is ignored, and the body and the div both use
// the form's colour.
TEST_F(PageBuilder, OpaqueFormUsesItsColourForBodyAndAppDiv)
{
    FForm.SetTransparentColorValue(clWhite);
    FForm.SetColor(clBlue);
    FForm.VertScrollBar().SetVisible(false);

    TExpectedPage expected;
    expected.BodyColor = "#0000FF";
    expected.AppDiv =
        R"~(<div id="app" style="position:absolute;overflow:hidden;left:0;top:0;right:0;bottom:0;margin: 0 auto;background-color:#0000FF" :style="{width:Form1__wid,height:Form1__hei}" >)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

// An OnHelp hook adds scroll:true; OnMouseUp, OnResize or both add screen:true once.
TEST_F(PageBuilder, ListenersFollowTheAssignedHooks)
{
    const struct {
        bool Help, MouseUp, Resize;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "OnHelp " << c.Help << ", OnMouseUp " << c.MouseUp << ", OnResize " << c.Resize);
        // All three hooks are cleared first, so no case inherits the previous case's hooks on the
        // shared form.
        FForm.OnHelp = nullptr;
        FForm.OnMouseUp = nullptr;
        FForm.OnResize = nullptr;
        if (c.Help) FForm.OnHelp = [](std::uint16_t, std::intptr_t, bool&) { return true; };
        if (c.MouseUp) FForm.OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) {};
        if (c.Resize) FForm.OnResize = [](TObject*) {};

        TExpectedPage expected;
        expected.Start = std::string("{heartbeat:[!heartbeat!]") + (c.Help ? ",scroll:true" : "") +
                         (c.MouseUp || c.Resize ? ",screen:true" : "") + "}";
        EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    }
    FForm.OnResize = nullptr;
}

// "head" is found whatever its case; "height" only spelt exactly, and from
// any Hint that holds an object.
TEST_F(PageBuilder, PropertyBagGivesHeadLinesAndHeight)
{
    // The Hint is read as a JSON object. Each element of "head" becomes one line: a string as its
    // text, 7 as 7 and null as an empty line. "head" is found whatever its case, but "Height" is
    // not read as "height". An empty or missing height keeps 480, and a "head" that is a string is
    // ignored. With a blank before the brace the head lines are not taken, though the height still
    // is. Plain text changes nothing.
    const struct {
        const char* Hint;
        const char* HeadLines;
        const char* Height;
    } cases[] = {
        {R"~({"os":"1","head":["<link rel=\"icon\" href=\"a.ico\">","  <style>p{}</style>"],"height":"600"})~",
         "<link rel=\"icon\" href=\"a.ico\">\n  <style>p{}</style>\n", "600"},
        {R"~({"HEAD":["x",7,null],"Height":"600"})~", "x\n7\n\n", "480"},
        {R"~({"height":"100%"})~", "", "100%"},
        {R"~({"head":"<meta>","height":""})~", "", "480"},
        {R"~( {"head":["x"],"height":"600"})~", "", "600"},
        {"plain text", "", "480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hint);
        FForm.SetHint(c.Hint);
        TExpectedPage expected;
        expected.HeadLines = c.HeadLines;
        expected.Height = c.Height;
        EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    }
}

// A form aligned to the page takes the window's width or height: its
// members read "auto" there, in the page and in the geometry of every
// update; an app's own page height still wins.
TEST_F(PageBuilder, AlignedFormTakesTheWindowsExtent)
{
    // A borderless form, so only alignment decides whether a member is a pixel value or "auto".
    FForm.SetBorderStyle(bsNone);
    // Top and bottom alignment free the width, left and right free the height, and client
    // alignment frees both. A "height" in the Hint wins over "auto": 600 gives 600px.
    const struct {
        TAlign Align;
        const char* Hint;
        const char* Width;
        const char* Height;
    } cases[] = {
        {alNone, "", "640px", "480px"},   {alCustom, "", "640px", "480px"}, {alTop, "", "auto", "480px"},
        {alBottom, "", "auto", "480px"}, {alLeft, "", "640px", "auto"},    {alRight, "", "640px", "auto"},
        {alClient, "", "auto", "auto"},  {alClient, R"({"height":"600"})", "auto", "600px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Align));
        FForm.SetAlign(c.Align);
        FForm.SetHint(c.Hint);
        const std::string page = qbFormToHtml(&FForm);
        EXPECT_NE(page.find(std::string("Form1__wid:\"") + c.Width + "\",\r\n"), std::string::npos);
        EXPECT_NE(page.find(std::string("Form1__hei:\"") + c.Height + "\",\r\n"), std::string::npos);
        // Updates carry the same members: the three geometry lines are top, width and height, in
        // that order.
        TSnapshot geometry;
        qbAddGeometryLines(&FForm, geometry);
        ASSERT_EQ(geometry.size(), 3u);
        EXPECT_EQ(geometry[1], std::string("this.Form1__wid=\"") + c.Width + "\";");
        // The height line is checked only when the Hint is empty.
        if (!*c.Hint) {
            EXPECT_EQ(geometry[2], std::string("this.Form1__hei=\"") + c.Height + "\";");
        }
    }
}

TEST_F(PageBuilder, EmbeddedFormClassIsRenderedByTheFormPlugin)
{
    // Form2 is drawn by the form plug-in like a container. It adds no extra line, because extras
    // come only from components of the plug-in's exact class.
    auto* embedded = Make<TForm2>(&FForm, &FForm, "Form2", "Inner");
    Make<TButton>(&FForm, embedded, "Button1", "OK");

    TExpectedPage expected;
    expected.Extras = R"~(
<!-- extra TButton -->
)~";
    expected.Controls = R"~(
<div id="Form2">
<div id="Button1">
</div><!-- Button1 -->
</div><!-- Form2 -->
)~";
    expected.Data = R"~(
Button1__caption: "OK",
Form2__caption: "Inner",
)~";
    expected.Mounted = R"~(
// mounted Button1
// mounted Form2
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

TEST_F(PageBuilder, FragmentThatIsNotJsonAtTheTopGivesTheEmptyPage)
{
    Make<TButton>(&FForm, &FForm, "Button1", "OK");
    // At the top level a bad fragment empties the whole page, even though Button1 would have
    // rendered.
    Make<TEcho>(&FForm, &FForm, "Echo1", "<p>");
    EXPECT_EQ(qbFormToHtml(&FForm), "");
    // A null form gives the empty page as well.
    EXPECT_EQ(qbFormToHtml(nullptr), "");
}

// Inside a container the failing child costs only its later siblings.
TEST_F(PageBuilder, FragmentThatIsNotJsonInsideAPanelSkipsTheRestOfItsChildren)
{
    // Button1 and the panel's head, tail and data stay, while Echo1 and the later Button2 inside
    // the panel are lost.
    Make<TButton>(&FForm, &FForm, "Button1", "OK");
    auto* panel = Make<TPanel>(&FForm, &FForm, "Panel1", "P");
    Make<TEcho>(&FForm, panel, "Echo1", "<p>");
    Make<TButton>(&FForm, panel, "Button2", "Skipped");

    TExpectedPage expected;
    expected.Extras = R"~(
<!-- extra TButton -->
<!-- extra TPanel -->
)~";
    expected.Controls = R"~(
<div id="Button1">
</div><!-- Button1 -->
<div id="Panel1">
</div><!-- Panel1 -->
)~";
    expected.Data = R"~(
Button1__caption: "OK",
Panel1__caption: "P",
)~";
    expected.Mounted = R"~(
// mounted Button1
// mounted Panel1
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

// With the UI library in parts, a page whose plug-ins all name their parts
// loads the base and the parts beyond it; one plug-in that does not say (the
// label's), or a part the library lacks, brings the whole library back.
TEST_F(PageBuilder, LoadsTheUiPartsItsPluginsName)
{
    // The page is searched for whole include blocks, so the order of the lines matters as well as
    // their presence.
    const std::string whole = Golden(IncludeTemplate);
    const std::string withButton = Golden(R"~(
<script src="[!resource!]/vue.js" type="text/javascript"></script>⏎
<link rel="stylesheet" type="text/css" href="[!resource!]/ui/base.css" />⏎
<link rel="stylesheet" type="text/css" href="[!resource!]/theme-chalk/button.css" />⏎
<link rel="stylesheet" type="text/css" href="[!runtime!]/quibo.css" />⏎
<script src="[!resource!]/ui/base.js" type="text/javascript"></script>⏎
<script src="[!resource!]/ui/button.js" type="text/javascript"></script>⏎
<script src="[!runtime!]/locale/[!locale!].js" type="text/javascript"></script>⏎
<script src="[!runtime!]/quibo.js" type="text/javascript"></script>⏎
<script src="[!resource!]/axios.min.js" type="text/javascript" async></script>⏎
)~");
    const std::string baseOnly = Golden(R"~(
<script src="[!resource!]/vue.js" type="text/javascript"></script>⏎
<link rel="stylesheet" type="text/css" href="[!resource!]/ui/base.css" />⏎
<link rel="stylesheet" type="text/css" href="[!runtime!]/quibo.css" />⏎
<script src="[!resource!]/ui/base.js" type="text/javascript"></script>⏎
<script src="[!runtime!]/locale/[!locale!].js" type="text/javascript"></script>⏎
<script src="[!runtime!]/quibo.js" type="text/javascript"></script>⏎
<script src="[!resource!]/axios.min.js" type="text/javascript" async></script>⏎
)~");
    // A manifest names a base script and style, the parts the base already holds, and a map from
    // each further part to its own script and style.
    const std::string base = R"({"script":"ui/base.js","style":"ui/base.css","parts":)";
    const std::string button = R"("button":{"script":"ui/button.js","style":"theme-chalk/button.css"})";
    const struct {
        const char* Name;
        std::string Manifest;
        bool WithLabel;
        const std::string& Includes;
    } cases[] = {
        {"button beyond the base", R"({"base":)" + base + R"(["input"]},"parts":{)" + button + "}}", false, withButton},
        {"button in the base", R"({"base":)" + base + R"(["button"]},"parts":{}})", false, baseOnly},
        {"a plug-in that does not say", R"({"base":)" + base + R"(["input"]},"parts":{)" + button + "}}", true, whole},
        {"a part the library lacks", R"({"base":)" + base + R"(["input"]},"parts":{}})", false, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TForm form(nullptr);
        form.SetName("Form1");
        Make<TButton>(&form, &form, "Button1", "OK");
        if (c.WithLabel) Make<TLabel>(&form, &form, "Label1", "Hi");
        // The reader gives each path back as its text, so any listed file counts as readable.
        const auto library = TUiLibrary::Parse(c.Manifest, [](const std::string& path) { return path; });
        ASSERT_TRUE(library);
        // With a library, the button alone needs the button part beyond the base. A part already
        // in the base needs nothing more. The label's plug-in names no parts, and a missing part
        // cannot be served, so both bring back the whole library's includes.
        const std::string page = qbFormToHtml(&form, {}, &*library);
        // On failure the page up to the app div is printed, where the includes are.
        EXPECT_NE(page.find(c.Includes), std::string::npos) << page.substr(0, page.find("<div id=\"app\""));
    }
}

// A manifest the build did not write, or whose files cannot be read, leaves
// pages with the whole library.
TEST(UiLibrary, RefusesManifestsOfAnotherShape)
{
    // Only ui/gone.js is unreadable, so the last bad manifest fails on reading alone.
    const auto read = [](const std::string& path) -> std::optional<std::string> {
        if (path == "ui/gone.js") return std::nullopt;
        return path;
    };
    // The refused shapes are: empty text, an array, a missing top-level parts map, a base with no
    // style, a part list holding a number, an absolute path, a path climbing out with "..", a path
    // holding quotes and angle brackets, a part name containing "+", and a file that cannot be
    // read.
    const char* bad[] = {
        "",
        "[]",
        R"({"base":{"script":"ui/base.js","style":"ui/base.css","parts":[]}})",
        R"({"base":{"script":"ui/base.js","parts":[]},"parts":{}})",
        R"({"base":{"script":"ui/base.js","style":"ui/base.css","parts":[1]},"parts":{}})",
        R"({"base":{"script":"/etc/passwd","style":"","parts":[]},"parts":{}})",
        R"({"base":{"script":"ui/../../x.js","style":"","parts":[]},"parts":{}})",
        R"({"base":{"script":"ui/base.js","style":"","parts":[]},"parts":{"x":{"script":"a\"><script>","style":""}}})",
        R"({"base":{"script":"ui/base.js","style":"","parts":[]},"parts":{"a+b":{"script":"ui/a.js","style":""}}})",
        R"({"base":{"script":"ui/base.js","style":"","parts":[]},"parts":{"x":{"script":"ui/gone.js","style":""}}})",
    };
    for (const char* manifest : bad) EXPECT_FALSE(TUiLibrary::Parse(manifest, read)) << manifest;
    // An empty style and empty part lists are allowed.
    EXPECT_TRUE(TUiLibrary::Parse(R"({"base":{"script":"ui/base.js","style":"","parts":[]},"parts":{}})", read));
}

// Several parts beyond the base go as one script and one sheet, joined on
// request from the parts' texts; an address not spelt as pages are given
// it is none.
TEST(UiLibrary, JoinsSeveralPartsUnderOneAddress)
{
    // Each file's text is its path inside comment marks, so a joined text shows which files went
    // in and in what order.
    const auto library = TUiLibrary::Parse(
        R"({"base":{"script":"ui/base.js","style":"ui/base.css","parts":["input"]},"parts":{)"
        R"("input":{"script":"ui/input.js","style":""},)"
        R"("select":{"script":"ui/select.js","style":"theme-chalk/select.css"},)"
        R"("table":{"script":"ui/table.js","style":"theme-chalk/table.css"},)"
        R"("tree":{"script":"ui/tree.js","style":""}}})",
        [](const std::string& path) { return "/*" + path + "*/"; });
    ASSERT_TRUE(library);
    // Parts the base holds add nothing, and one further part keeps its own files; tree has no
    // style, so its sheet is empty. Two or more further parts get one address, their names sorted
    // and joined by "+": table, select and input give select+table.
    const struct {
        std::set<std::string> Parts;
        std::string Script, Style;
    } extras[] = {
        {{"input"}, "", ""},
        {{"input", "tree"}, "ui/tree.js", ""},
        {{"table", "select", "input"}, "ui/join/select+table.js", "ui/join/select+table.css"},
        {{"tree", "select"}, "ui/join/select+tree.js", "ui/join/select+tree.css"},
    };
    for (const auto& c : extras) {
        const auto files = library->Extras(c.Parts);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->Script, c.Script);
        EXPECT_EQ(files->Style, c.Style);
    }
    // One part the library lacks, chart, means no extras can be given at all.
    EXPECT_FALSE(library->Extras({"select", "chart"}));

    // Each part's text is followed by a line break; tree's empty style still adds one, giving the
    // final "\n\n" for the sheet.
    EXPECT_EQ(library->Joined("select+table.js"), "/*ui/select.js*/\n/*ui/table.js*/\n");
    EXPECT_EQ(library->Joined("select+tree.css"), "/*theme-chalk/select.css*/\n\n");
    // Only names spelt as Extras gives them are joined. A name is refused if its parts are out of
    // order or repeated, if there is a single part or a base part, if a part is unknown, if the
    // extension is other or missing, if a segment is empty, or if the name is empty.
    for (const char* none : {"table+select.js", "select+select.js", "select.js", "input+select.js", "select+chart.js",
                             "select+table.html", "select+table", "+select+table.js", "select++table.js", ""})
        EXPECT_FALSE(library->Joined(none)) << none;
}

// A value is never scanned again, so y's "[!x!]" stays, and unknown names are left as written. In
// "[![!x!]" the first "[!" has no close before the next "[!", so only "[!x!]" is filled, giving
// "[!1".
TEST(PageTemplate, FillsKnownPlaceholdersInOnePass)
{
    const struct {
        const char* text;
        const char* filled;
    } cases[] = {
        {"<a>[!x!]</a>", "<a>1</a>"},
        {"[!x!][!x!]|[!y!]", "11|[!x!]"},  // a value holding a placeholder stays as it is
        {"[!z!] [!x!]", "[!z!] 1"},         // unknown names are left in
        {"[![!x!]", "[!1"},
        {"[!x", "[!x"},
        {"!][!x!]!]", "!]1!]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qbFillTemplate(c.text, {{"x", "1"}, {"y", "[!x!]"}}), c.filled) << c.text;
}

// Subtags are letters or digits split by single hyphens and compared without regard to case. A
// first subtag of one letter, one holding a digit, or any subtag of nine characters fails.
// Underscores, blanks, quotes and line breaks also fail.
TEST(LanguageTag, AcceptsTagsAndRefusesWhatCannotStandInThePage)
{
    const struct {
        std::string_view text;
        bool tag;
    } cases[] = {
        {"en", true},          {"zh-CN", true},       {"zh-Hant-TW", true},  {"de-CH-1996", true},
        {"EN-gb", true},       {"", false},           {"e", false},          {"en-", false},
        {"-en", false},        {"en--GB", false},     {"en_GB", false},      {"e1", false},
        {"en-GB\"", false},    {"en GB", false},      {"abcdefghi", false},  {"en-123456789", false},
        {"\"><script>", false}, {"zh-CN\r\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qbIsLanguageTag(c.text), c.tag) << c.text;
}
