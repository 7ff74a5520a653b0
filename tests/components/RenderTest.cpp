// What the plug-ins put into the page: well-formed fragments, app text that
// cannot escape its string, update lines that only assign declared data
// members, and nothing of the page runtime's.
#include <functional>
#include <regex>
#include <set>

#include "ComponentsFixture.h"

namespace {

constexpr const char* Hostile = "</script><script>alert(1)</script>\"><img src=x onerror=alert(1)>[!handle!]'{{7*7}}";

class Rendering : public Components {
protected:
    // One control of every class, with hostile text wherever the app can
    // put text.
    std::vector<TComponent*> EveryControl()
    {
        std::vector<TComponent*> all;
        const auto keep = [&](auto* c) {
            all.push_back(c);
            return c;
        };
        keep(Add<TLabel>("Label1"))->SetCaption(Hostile);
        keep(Add<TButton>("Button1"))->SetCaption(Hostile);
        auto* edit = keep(Add<TEdit>("Edit1"));
        edit->SetText(Hostile);
        edit->SetTextHint(Hostile);
        keep(Add<TMemo>("Memo1"))->SetText(std::string(Hostile) + "\n" + Hostile);
        keep(Add<TCheckBox>("CheckBox1"))->SetCaption(Hostile);
        keep(Add<TRadioButton>("Radio1"))->SetCaption(Hostile);
        auto* combo = keep(Add<TComboBox>("Combo1"));
        combo->Items().Add(Hostile);
        combo->SetText(std::string(Hostile) + "!");
        keep(Add<TListBox>("List1"))->Items().Add(Hostile);
        keep(Add<TImage>("Image1"))->SetPicture(Hostile);
        keep(Add<TPanel>("Panel1"))->SetCaption(Hostile);
        auto* grid = keep(Add<TStringGrid>("Grid1"));
        grid->SetCells(0, 0, Hostile);
        grid->SetCells(1, 1, Hostile);
        auto* pages = keep(Add<TPageControl>("Pages1"));
        auto* sheet = new TTabSheet(FForm.get());
        sheet->SetName("Sheet1");
        sheet->SetCaption(Hostile);
        sheet->SetPageControl(pages);
        all.push_back(sheet);
        keep(Add<TProgressBar>("Progress1"));
        keep(Add<TTrackBar>("Track1"));
        keep(Add<TDateTimePicker>("Date1"));
        keep(Add<TSpinEdit>("Spin1"));
        auto* menu = keep(Add<TMainMenu>("Menu1"));
        auto* item = new TMenuItem(menu);
        item->SetCaption(Hostile);
        menu->Items()->Add(item);
        keep(Add<TTimer>("Timer1"));
        auto* upload = keep(Add<TFileUpload>("Upload1"));
        upload->SetCaption(Hostile);
        upload->SetUploadCaption(Hostile);
        upload->SetFileName(Hostile);
        auto* tree = keep(Add<TTreeView>("Tree1"));
        tree->Items().AddChild(tree->Items().Add(nullptr, Hostile), Hostile);
        auto* inner = keep(Add<TForm>("Inner1"));
        inner->SetCaption(Hostile);
        return all;
    }
};

TEST_F(Rendering, AppTextNeverLeavesItsScriptString)
{
    for (TComponent* control : EveryControl()) {
        const TQBVclLibrary& plugin = Plugin(control);
        for (auto export_ : {plugin.GetHead, plugin.GetTail, plugin.GetData, plugin.GetMount, plugin.GetMethod,
                             plugin.GetExtra}) {
            ASSERT_NE(export_, nullptr) << plugin.FileName;
            const bool markup = export_ == plugin.GetHead || export_ == plugin.GetTail;
            for (const std::string& line : Lines(export_, control)) {
                SCOPED_TRACE(plugin.FileName + ": " + line);
                // App text turned into markup would show its tags, or a
                // placeholder the server fills in.
                EXPECT_EQ(line.find("<img src=x"), std::string::npos);
                EXPECT_EQ(line.find("alert(1)</script"), std::string::npos);
                EXPECT_EQ(line.find("[!"), std::string::npos);
                // The markup is a Vue template: app text there would run.
                if (markup) {
                    EXPECT_EQ(line.find("7*7"), std::string::npos);
                }
            }
        }
    }
}

// Update lines have the shape this.<name>__<word>=<value>; and assign only
// members the data lines declare, so any change the app makes reaches a
// reactive member of the page.
TEST_F(Rendering, UpdateLinesAssignDeclaredMembersOfTheirControl)
{
    // Over the part before the value only: a value can be long, and a regex
    // over a whole line overflows the stack of a sanitized build.
    const std::regex update(R"(^this\.([A-Za-z_][A-Za-z0-9_]*)$)");
    for (TComponent* control : EveryControl()) {
        const TQBVclLibrary& plugin = Plugin(control);
        if (control->ClassName() == "TTimer") continue;  // never rendered: no data lines
        std::set<std::string> declared;
        for (const std::string& line : Lines(plugin.GetData, control)) {
            const std::size_t colon = line.find(':');
            ASSERT_NE(colon, std::string::npos) << line;
            EXPECT_EQ(line.back(), ',') << line;
            declared.insert(line.substr(0, colon));
        }
        const auto lines = Lines(plugin.GetMethod, control);
        EXPECT_FALSE(lines.empty()) << plugin.FileName;
        for (const std::string& line : lines) {
            const std::size_t equals = line.find('=');
            ASSERT_NE(equals, std::string::npos) << line;
            EXPECT_EQ(line.back(), ';') << line;
            const std::string name = line.substr(0, equals);
            std::smatch match;
            ASSERT_TRUE(std::regex_match(name, match, update)) << line;
            const std::string member = match[1];
            EXPECT_EQ(member.rfind(control->Name() + "__", 0), 0u) << line;
            EXPECT_TRUE(declared.count(member)) << plugin.FileName << " does not declare " << member;
        }
    }
}

TEST_F(Rendering, StateChangesShowInTheUpdateLines)
{
    auto* edit = Add<TEdit>("Edit1");
    const auto before = Lines(Plugin(edit).GetMethod, edit);
    edit->SetText("new");
    edit->SetLeft(40);
    const auto after = Lines(Plugin(edit).GetMethod, edit);
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (before[i] != after[i]) changed.push_back(after[i]);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_NE(changed[0].find("left:\"40px\""), std::string::npos) << changed[0];
    // The server leaves this exact line out of the reply to typing.
    EXPECT_EQ(changed[1], "this.Edit1__txt=\"new\";");
}

TEST_F(Rendering, ControlsWithoutAnIdentifierNameRenderNothing)
{
    auto* button = Add<TButton>("Button1");
    for (const char* name : {"", "1st", "a-b", "x\");alert(1);//"}) {
        button->SetName(name);
        for (auto export_ : {Plugin(button).GetHead, Plugin(button).GetData, Plugin(button).GetMethod})
            EXPECT_TRUE(Lines(export_, button).empty()) << name;
    }
}

// What every page shares is the page runtime's (web/src/quibo.js and
// quibo.css): no plug-in carries a copy of it into the page, where it would
// stand in for the runtime's. The menu bar's rule applies only to a page
// that has one.
TEST_F(Rendering, ExtrasLeaveTheSharedPartToThePageRuntime)
{
    std::set<std::string> extras;
    for (TComponent* control : EveryControl())
        for (const std::string& line : Lines(Plugin(control).GetExtra, control))
            extras.insert(Plugin(control).FileName + ": " + line);
    EXPECT_EQ(extras, std::set<std::string>{"qbtmainmenu.so: <style>#app>.qbc:not(.qbmenu){margin-top:36px}</style>"});
}

// What the template needs to draw a state is in the page's data: the
// date bounds, the upright bar, which columns keep the app's width, the
// tree's expansion and selection.
TEST_F(Rendering, DataCarriesWhatTheTemplateDraws)
{
    struct Case {
        std::function<TComponent*()> make;
        const char* expected;
    };
    const Case cases[] = {
        {[this] {
             auto* picker = Add<TDateTimePicker>("Date1");
             picker->SetDate(EncodeDate(2024, 5, 17));
             picker->SetMinDate(EncodeDate(2024, 5, 3));
             picker->SetMaxDate(EncodeDate(2024, 5, 25));
             return picker;
         },
         "Date1__opt:{time:false,dis:false,min:20240503,max:20240525},"},
        {[this] { return Add<TDateTimePicker>("Date2"); }, "min:0,max:0}"},
        {[this] {
             auto* bar = Add<TProgressBar>("Bar1");
             bar->SetOrientation(pbVertical);
             bar->SetBounds(0, 0, 32, 120);
             return bar;
         },
         "Bar1__opt:{sw:32,txt:true,clk:false,vert:true},"},
        {[this] {
             auto* grid = Add<TStringGrid>("Grid1");
             grid->SetColCount(2);
             grid->SetColWidths(0, 40);
             return grid;
         },
         R"(Grid1__cols:[{p:"c0",l:"",w:40,f:"left"},{p:"c1",l:"",mw:64,f:false}],)"},
        {[this] {
             auto* tree = Add<TTreeView>("Tree1");
             TTreeNode* top = tree->Items().Add(nullptr, "top");
             tree->Items().AddChild(top, "child")->SetSelected(true);
             top->Expand(false);
             return tree;
         },
         R"(Tree1__nodes:[{id:1,t:"top",c:[{id:2,t:"child"}]}],Tree1__exp:[1],Tree1__sel:2,)"},
    };
    for (const auto& c : cases) {
        TComponent* control = c.make();
        std::string data;
        for (const auto& line : Lines(Plugin(control).GetData, control)) data += line;
        EXPECT_NE(data.find(c.expected), std::string::npos) << data;
    }
}

}  // namespace
