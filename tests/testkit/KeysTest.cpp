// Keys on a page, as the test kit presses them the way the page runtime
// does: the key events of controls and forms with handlers, Enter and Esc
// on the default and cancel buttons, menu shortcuts; and what the server
// makes of key messages the page would never send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

namespace {
using TLog = std::vector<std::string>;

std::string Mods(TShiftState shift)
{
    return std::string(shift.Contains(ssShift) ? " shift" : "") + (shift.Contains(ssCtrl) ? " ctrl" : "") +
           (shift.Contains(ssAlt) ? " alt" : "");
}

// Every handler writes what it heard into the log. The form swallows the
// key Q (sets it to 0) when it previews keys.
class TKeysForm : public TForm {
    QB_CLASS(TKeysForm, TForm)

    TKeysForm(TComponent* AOwner, TLog& log, bool preview) : TForm(AOwner)
    {
        SetName("KeysForm");
        SetKeyPreview(preview);
        OnKeyDown = [&log](TObject*, std::uint16_t& key, TShiftState shift) {
            log.push_back("form down " + std::to_string(key) + Mods(shift));
            if (key == 'Q') key = 0;
        };
        auto* heard = Add<TEdit>("NameEdit");
        heard->OnKeyDown = [&log](TObject*, std::uint16_t& key, TShiftState shift) {
            log.push_back("NameEdit down " + std::to_string(key) + Mods(shift));
        };
        heard->OnKeyPress = [&log](TObject*, char32_t& key) { log.push_back("NameEdit press " + std::to_string(key)); };
        heard->OnKeyUp = [&log](TObject*, std::uint16_t& key, TShiftState shift) {
            log.push_back("NameEdit up " + std::to_string(key) + Mods(shift));
        };
        Add<TEdit>("PlainEdit");
        Add<TMemo>("NotesMemo");
        auto* ok = Add<TButton>("OkButton");
        ok->SetDefault(true);
        ok->OnClick = [&log](TObject*) { log.push_back("ok"); };
        auto* cancel = Add<TButton>("CancelButton");
        cancel->SetCancel(true);
        cancel->OnClick = [&log](TObject*) { log.push_back("cancel"); };

        auto* menu = new TMainMenu(this);
        menu->SetName("MainMenu");
        auto* file = Item(menu->Items(), "FileMenu", 0, log);
        Item(file, "SaveItem", TextToShortCut("Ctrl+S"), log);
        Item(file, "DeleteItem", TextToShortCut("Ctrl+D"), log)->SetEnabled(false);
    }

    template <class T>
    T* Add(const char* name)
    {
        auto* control = new T(this);
        control->SetName(name);
        control->SetParent(this);
        return control;
    }

    TMenuItem* Item(TMenuItem* parent, const char* name, TShortCut shortCut, TLog& log)
    {
        auto* item = new TMenuItem(this);
        item->SetName(name);
        item->SetCaption(name);
        item->SetShortCut(shortCut);
        item->OnClick = [&log, name](TObject*) { log.push_back(std::string("menu ") + name); };
        parent->Add(item);
        return item;
    }
};

class Keys : public ::testing::Test {
protected:
    void Open(bool preview)
    {
        App.Open([this, preview](const char*, TADOConnection*) { return new TKeysForm(Application, Log, preview); });
    }

    TLog Log;
    TAppTester App{QUIBO_BASE_DIR "/vcls"};
};

// Whether a control's state (its update lines) says text.
bool StateHas(const TAppTester& app, const char* name, const std::string& text)
{
    for (const std::string& line : app.State(name))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(Keys, WhoHearsAKey)
{
    struct TCase {
        bool Preview;
        const char* Focus;
        const char* Key;
        TLog Heard;
    };
    const std::vector<TCase> cases = {
        // A control with handlers hears all three; Enter in a one-line field
        // presses the default button between down and press.
        {false, "NameEdit", "Enter", {"NameEdit down 13", "ok", "NameEdit press 13", "NameEdit up 13"}},
        {false, "NameEdit", "Shift+F2", {"NameEdit down 113 shift", "NameEdit up 113 shift"}},
        {false, "PlainEdit", "Enter", {"ok"}},
        {false, "PlainEdit", "a", {}},
        {false, "NotesMemo", "Enter", {}},
        {false, "NotesMemo", "Esc", {"cancel"}},
        // Keys outside any control reach the form, which hears key down only.
        {false, "", "Esc", {"form down 27", "cancel"}},
        {false, "", "Ctrl+Enter", {"form down 13 ctrl"}},
        // A shortcut clicks its item from anywhere; a disabled item's does not.
        {false, "PlainEdit", "Ctrl+S", {"menu SaveItem"}},
        {false, "", "Ctrl+D", {"form down 68 ctrl"}},
        // Previewing, the form hears every key down first, and one it sets
        // to 0 goes no further.
        {true, "NameEdit", "a", {"form down 65", "NameEdit down 65", "NameEdit press 97", "NameEdit up 65"}},
        {true, "NameEdit", "q", {"form down 81", "NameEdit press 113", "NameEdit up 81"}},
        {true, "PlainEdit", "x", {"form down 88"}},
        {true, "PlainEdit", "Enter", {"form down 13", "ok"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Focus) + " " + c.Key + (c.Preview ? " (preview)" : ""));
        Open(c.Preview);
        Log.clear();
        App.Press(c.Focus, c.Key);
        EXPECT_EQ(Log, c.Heard);
    }
}

TEST_F(Keys, PageSendsKeysOnlyWhereHandlersAre)
{
    Open(false);
    EXPECT_TRUE(StateHas(App, "NameEdit", "keys:\"dpu\""));
    EXPECT_TRUE(StateHas(App, "PlainEdit", "keys:\"\""));
    EXPECT_TRUE(StateHas(App, "OkButton", "def:true,can:false"));
    EXPECT_TRUE(StateHas(App, "CancelButton", "def:false,can:true"));
    // Ctrl+S is 0x4053; the disabled item has none.
    EXPECT_TRUE(StateHas(App, "MainMenu", "__sc=\"16467:0-0\""));
    EXPECT_NE(App.Page().find("keys:'d'"), std::string::npos);
    // Previewing, a control without handlers of its own sends the form's.
    Open(true);
    EXPECT_TRUE(StateHas(App, "PlainEdit", "keys:\"d\""));
    EXPECT_NE(App.Page().find("keys:'d',preview:true"), std::string::npos);
}

TEST_F(Keys, KeyMessagesThePageWouldNotSendRunNothing)
{
    Open(false);
    struct TCase {
        const char* Control;
        const char* Event;
        const char* Value;
    };
    const std::vector<TCase> cases = {
        // Controls without key handlers: no click, no text.
        {"OkButton", "onkeydown", "13,0"},
        {"PlainEdit", "onkeypress", "97,0"},
        {"MainMenu", "onkeydown", "83,2"},
        // Values that are no key.
        {"NameEdit", "onkeydown", ""},
        {"NameEdit", "onkeydown", "13"},
        {"NameEdit", "onkeydown", "x,0"},
        {"NameEdit", "onkeydown", "0,0"},
        {"NameEdit", "onkeydown", "13,8"},
        {"NameEdit", "onkeydown", "70000,0"},
        {"NameEdit", "onkeypress", "55296,0"},
        {"NameEdit", "onkeyup", "-1,0"},
        {"NameEdit", "onkeyup", "13,1,2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Control) + " " + c.Event + " " + c.Value);
        const TPageReply reply = App.Send(c.Control, c.Event, c.Value);
        EXPECT_TRUE(reply.Kind == TReplyKind::Ok || (reply.Kind == TReplyKind::Update && reply.Text.empty()))
            << reply.Text;
        EXPECT_EQ(Log, TLog{});
        EXPECT_EQ(App.Find<TEdit>("PlainEdit")->Text(), "");
    }
}

TEST_F(Keys, KitSaysWhatCannotBePressed)
{
    Open(false);
    const auto failure = [this](const char* focus, const char* key) -> std::string {
        try {
            App.Press(focus, key);
        } catch (const EAppTestError& e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_NE(failure("NameEdit", "Ctrl+Banana").find("no such key"), std::string::npos);
    EXPECT_NE(failure("SaveItem", "Enter").find("cannot have the focus"), std::string::npos);
    App.Find<TEdit>("NameEdit")->SetEnabled(false);
    EXPECT_NE(failure("NameEdit", "Enter").find("hidden or disabled"), std::string::npos);
}
}  // namespace
