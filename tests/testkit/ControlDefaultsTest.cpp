// What an author sees of the standard controls on a first page, through the
// kit: fonts.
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
    TLabel* Title;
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
