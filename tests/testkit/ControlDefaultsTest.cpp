// What an author sees of the standard controls on a first page, through the
// kit: fonts, a grid with nothing chosen, panels on the form's colour,
// labels in a strip, and a tree acted on by its nodes' texts.
#include <gtest/gtest.h>

#include <functional>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

namespace {
class TDeskForm : public TForm {
    QB_CLASS(TDeskForm, TForm)

    explicit TDeskForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("DeskForm");
        SetColor(clWhite);
        Title = Add<TLabel>("Title", this);
        Title->SetCaption("Tickets");
        Title->Font().SetSize(16);
        auto* change = Add<TButton>("Change", this);
        change->OnClick = [this](TObject*) { Change(); };
        Grid = Add<TStringGrid>("Grid", this);
        Grid->SetRowCount(3);
        Strip = Add<TPanel>("Strip", this);
        Strip->SetAlign(alTop);
        StripLabel = Add<TLabel>("StripLabel", Strip);
        StripLabel->SetAlign(alLeft);
        TopLabel = Add<TLabel>("TopLabel", Strip);
        TopLabel->SetAlign(alRight);
        TopLabel->SetLayout(tlTop);
        Add<TLabel>("LooseLabel", this);
        Tree = Add<TTreeView>("Tree", this);
        TTreeNode* fruit = Tree->Items().Add(nullptr, "Fruit");
        Tree->Items().AddChild(fruit, "Apple");
        Tree->Items().Add(nullptr, "Vegetables");
        Tree->OnClick = [this](TObject*) { Title->SetCaption("Picked " + Tree->Selected()->Text()); };
    }

    template <class T>
    T* Add(const char* name, TWinControl* parent)
    {
        auto* control = new T(this);
        control->SetName(name);
        control->SetParent(parent);
        return control;
    }

    std::function<void()> Change = [] {};
    TLabel *Title, *StripLabel, *TopLabel;
    TStringGrid* Grid;
    TPanel* Strip;
    TTreeView* Tree;
};

class ControlDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        App.Open([](const char*, TADOConnection*) { return new TDeskForm(Application); });
    }

    TDeskForm& Form() const { return dynamic_cast<TDeskForm&>(*App.Form()); }
    // The control's lines as the page sets them, in one text.
    std::string StateText(const char* name) const
    {
        std::string text;
        for (const std::string& line : App.State(name)) text += line;
        return text;
    }

    TAppTester App{QUIBO_BASE_DIR "/vcls"};
};

::testing::AssertionResult Has(const std::string& text, const std::string& part)
{
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << part << "\" is not in: " << text;
}
}  // namespace

// A handler that changes one property of a font keeps the others, in the
// form and in what the page is told.
TEST_F(ControlDefaults, ChangingOneFontPropertyKeepsTheOthers)
{
    struct TCase {
        const char* Name;
        std::function<void(TFont&)> Change;
        std::vector<std::string> Shows;
    };
    const TCase cases[] = {
        {"bold", [](TFont& f) { f.SetStyle(TFontStyle::fsBold, true); }, {"fontSize:\"16pt\"", "fontWeight:\"bold\""}},
        {"colour", [](TFont& f) { f.SetColor(clRed); }, {"fontSize:\"16pt\"", "fontWeight:\"bold\"", "color:\"#FF0000\""}},
        {"italic off bold", [](TFont& f) { f.SetStyle(TFontStyle::fsBold, false); f.SetStyle(TFontStyle::fsItalic, true); },
         {"fontSize:\"16pt\"", "fontStyle:\"italic\"", "color:\"#FF0000\""}},
        {"name", [](TFont& f) { f.SetName("Georgia"); }, {"\\\"Georgia\\\"", "fontSize:\"16pt\"", "fontStyle:\"italic\""}},
        {"size", [](TFont& f) { f.SetSize(20); }, {"\\\"Georgia\\\"", "fontSize:\"20pt\"", "fontStyle:\"italic\""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Form().Change = [&] { c.Change(Form().Title->Font()); };
        const TPageReply reply = App.Click("Change");
        for (const std::string& part : c.Shows) {
            EXPECT_TRUE(Has(reply.Text, part));
            EXPECT_TRUE(Has(StateText("Title"), part));
        }
    }
    EXPECT_EQ(Form().Title->Font().Size(), 20);
    EXPECT_EQ(Form().Title->Font().Name(), "Georgia");
    EXPECT_EQ(Form().Title->Font().Color(), clRed);
}

// Nothing is chosen until the user picks a row, or the app sets one.
TEST_F(ControlDefaults, GridStartsWithNoCurrentCell)
{
    EXPECT_EQ(Form().Grid->Row(), -1);
    EXPECT_EQ(Form().Grid->Col(), -1);
    EXPECT_TRUE(Has(StateText("Grid"), "this.Grid__cur=[-1,-1];"));
    App.SelectCell("Grid", 2, 2);
    EXPECT_EQ(Form().Grid->Row(), 2);
    EXPECT_TRUE(Has(StateText("Grid"), "this.Grid__cur=[2,2];"));

    Form().Change = [&] { Form().Grid->SetRowCount(5); };
    App.Click("Change");
    EXPECT_EQ(Form().Grid->Row(), 2);
}

// A panel is drawn in its parent's colour, whatever that becomes, until it
// is given one of its own.
TEST_F(ControlDefaults, PanelsTakeTheColourOfWhatTheySitOn)
{
    EXPECT_TRUE(Has(StateText("Strip"), "backgroundColor:\"#FFFFFF\""));
    Form().Change = [&] { Form().SetColor(clYellow); };
    EXPECT_TRUE(Has(App.Click("Change").Text, "this.Strip__sty={"));
    EXPECT_TRUE(Has(StateText("Strip"), "backgroundColor:\"#FFFF00\""));
    Form().Change = [&] { Form().Strip->SetColor(clBtnFace); };
    App.Click("Change");
    EXPECT_TRUE(Has(StateText("Strip"), "backgroundColor:\"#F0F0F0\""));
    EXPECT_FALSE(Form().Strip->ParentColor());
}

// A one-line label an aligned strip stretches sits in the middle of its
// height; one told where to sit stays there.
TEST_F(ControlDefaults, LabelsInAStripAreCentredUnlessToldOtherwise)
{
    const std::string centred = "justifyContent:\"center\"";
    EXPECT_TRUE(Has(StateText("StripLabel"), centred));
    EXPECT_FALSE(Has(StateText("TopLabel"), "flex"));
    EXPECT_FALSE(Has(StateText("LooseLabel"), "flex"));
    Form().Change = [&] {
        Form().TopLabel->SetLayout(tlBottom);
        Form().StripLabel->SetWordWrap(true);
    };
    App.Click("Change");
    EXPECT_TRUE(Has(StateText("TopLabel"), "justifyContent:\"flex-end\""));
    EXPECT_FALSE(Has(StateText("StripLabel"), "flex"));
    Form().Change = [&] {
        Form().StripLabel->SetLayout(tlCenter);
        Form().StripLabel->SetVisible(false);
    };
    App.Click("Change");
    EXPECT_TRUE(Has(StateText("StripLabel"), "display:\"none\""));
    EXPECT_FALSE(Has(StateText("StripLabel"), "flex"));
}

TEST_F(ControlDefaults, TreeNodesAreActedOnByTheirText)
{
    const auto failure = [&](const std::function<void()>& action) {
        try {
            action();
        } catch (const EAppTestError& e) {
            return std::string(e.what());
        }
        return std::string("(no failure)");
    };
    // Apple is inside Fruit, which is collapsed.
    EXPECT_TRUE(Has(failure([&] { App.Select("Tree", "Apple"); }), "expand Fruit first"));
    EXPECT_TRUE(Has(failure([&] { App.Select("Tree", "Pear"); }), "no such node; the user sees Fruit, Vegetables"));
    EXPECT_TRUE(Has(failure([&] { App.Expand("Title", "Fruit"); }), "Title is no tree view"));

    App.Expand("Tree", "Fruit");
    EXPECT_TRUE(Form().Tree->Items().GetFirstNode()->Expanded());
    const TPageReply picked = App.Select("Tree", "Apple");
    EXPECT_EQ(Form().Tree->Selected()->Text(), "Apple");
    EXPECT_TRUE(picked.Contains("Picked Apple"));
    App.Collapse("Tree", "Fruit");
    EXPECT_FALSE(Form().Tree->Items().GetFirstNode()->Expanded());
}
