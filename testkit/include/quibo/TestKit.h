#pragma once
// Testing an app without a browser. A TAppTester opens an app's page in
// process, acts on its controls by name as a user would, and returns what
// the page would get back. Messages take the server's own way: the same
// init, event and update code, the same component plug-ins. Nothing listens
// on a port, and time moves only when the test says so.
//
//   TAppTester app;
//   app.Open("build/apps/shop.so");
//   app.Type("NameEdit", "Zoë");
//   EXPECT_EQ(app.Click("OkButton").Messages(), std::vector<std::string>{"Hello, Zoë!"});
//   EXPECT_EQ(app.Find<TLabel>("Greeting")->Caption(), "Zoë");
//
// Every failure an author should hear of (a name the form does not have, a
// handler that throws, an event that leaves the page without a form) is an
// EAppTestError with a message saying what happened.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quibo/Classes.h>
#include <quibo/Page.h>

class TADOConnection;
class TComponent;
class TForm;

class QB_API EAppTestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the browser reports about itself when the page starts.
struct TPageFacts {
    // The window's inner size in CSS pixels.
    int Width = 1280;
    int Height = 800;
    // A phone's browser; a window narrower than 600 reads as a phone too.
    bool Phone = false;
    double DevicePixelRatio = 1;
    // The address's query as the browser sends it: "id=7&q=a%20b".
    std::string Params{};
    // Cookies the browser holds for the page, reported once it is shown.
    std::vector<std::pair<std::string, std::string>> Cookies{};
};

enum class TReplyKind {
    None,      // no answer: the server could not act on the message
    Gone,      // the form is no longer there: the page would start afresh
    Ok,        // nothing to change
    Update,    // script statements that update the page
    ShowForm,  // the whole page of another form
    Html,      // the whole page (the answer to the page's start)
};

struct QB_API TPageReply {
    TReplyKind Kind = TReplyKind::None;
    // The script of an update; the page of a showform or html reply.
    std::string Text;

    bool Contains(std::string_view text) const { return Text.find(text) != std::string::npos; }
    // The texts of the messages and notices the reply pops up, in order.
    std::vector<std::string> Messages() const;
};

class QB_API TAppTester {
public:
    // Builds the app's form, as qbLoad would: params is the JSON object of
    // the page's start, connection the database connection (may be null).
    using TFormFactory = std::function<TForm*(const char* params, TADOConnection* connection)>;

    // vclsFolder holds the component plug-ins. Empty: the folder named by
    // the environment variable QUIBO_VCLS_DIR, else the install's (found
    // beside this library). Testers alive at the same time share one folder.
    explicit TAppTester(const std::filesystem::path& vclsFolder = {});
    // Frees every form this tester's pages made.
    ~TAppTester();
    TAppTester(const TAppTester&) = delete;
    TAppTester& operator=(const TAppTester&) = delete;

    // Handed to the app when a page opens; the tester does not own it.
    void SetConnection(TADOConnection* connection);

    // Starts a page of the app library (apps/NAME.so), or of a form class
    // linked into the test; the reply is the page.
    TPageReply Open(const std::filesystem::path& appLibrary, const TPageFacts& facts = {});
    TPageReply Open(TFormFactory create, const TPageFacts& facts = {});

    // The form the page shows now (another one after a showform); null once
    // its session has ended.
    TForm* Form() const;
    // The page last answered whole (by Open or a showform).
    const std::string& Page() const;
    // A control of the form shown, or of a form embedded in it, by name.
    TComponent* Find(std::string_view name) const;
    template <class T>
    T* Find(std::string_view name) const
    {
        TComponent* component = Find(name);
        if (auto* typed = dynamic_cast<T*>(component)) return typed;
        throw EAppTestError(TypeMismatch(component, T::StaticClassInfo()->Name));
    }
    // The update lines of a control: its state as the page would set it.
    std::vector<std::string> State(std::string_view name) const;

    // A user's actions. Each sends the message the page would send and
    // returns the reply the page would get.
    TPageReply Click(std::string_view name);
    // Into an edit, a memo or a spin edit.
    TPageReply Type(std::string_view name, std::string_view text);
    // A radio button.
    TPageReply Choose(std::string_view name);
    // An item of a combo or list box (its text), or a sheet of a page control
    // (its name or caption).
    TPageReply Choose(std::string_view name, std::string_view item);
    // A check box, ticked or not; no message when it is so already.
    TPageReply Check(std::string_view name, bool checked);
    // A date picker: "yyyy-mm-dd" (a time picker: "hh:mm:ss").
    TPageReply Pick(std::string_view name, std::string_view value);
    // A track bar.
    TPageReply Slide(std::string_view name, int position);
    // A cell of a string grid.
    TPageReply SelectCell(std::string_view name, int col, int row);
    // A node of a tree view, by its text (the first in the tree's order):
    // expanded, collapsed, or clicked and so selected. The node must be one
    // the user can see, its parents expanded.
    TPageReply Expand(std::string_view name, std::string_view node);
    TPageReply Collapse(std::string_view name, std::string_view node);
    TPageReply Select(std::string_view name, std::string_view node);
    // An item of the main menu, by the item's name.
    TPageReply ClickMenu(std::string_view itemName);
    // A key pressed where the focus is: in the control named (an edit, a
    // memo, ...), or on no control for an empty name. The key is "Enter",
    // "Esc", "F2", "Ctrl+S", "a" and the like (as TextToShortCut reads it).
    // As in the page: the key events go to the control, or the form, that
    // has handlers for them (down, the key's own action, press for a
    // character or Enter, up); its action is a menu item's shortcut, Enter
    // in a one-line field pressing the default button and Esc the cancel
    // button. The replies of every message it sent, as one.
    TPageReply Press(std::string_view name, std::string_view key);
    // One tick of a timer that runs in the page.
    TPageReply FireTimer(std::string_view name);
    // A file chosen in an upload control, and its upload finished.
    TPageReply ChooseFile(std::string_view name, std::string_view fileName);
    TPageReply FinishUpload(std::string_view name);
    // Answers the input query the app opened (qb::InputQuery).
    bool InputQueryOpen() const;
    TPageReply AnswerInputQuery(std::string_view answer);
    // Answers the message box the app opened (qb::MessageBox, qb::MessageDlg)
    // with one of its buttons: mrYes, mrNo, ...
    bool MessageBoxOpen() const;
    TPageReply AnswerMessageBox(TModalResult button);
    // The window resized (or turned).
    TPageReply Resize(int width, int height);
    // Any event the page could send: the control, its event ("onclick",
    // "onchange", ...) and value, unchecked.
    TPageReply Send(std::string_view name, std::string_view event, std::string_view value);

    // The page's heartbeat: its session lives ten more minutes.
    TPageReply Heartbeat();
    // Moves the clock: due timers of the server fire, and sessions past
    // their deadline end as the server's sweep ends them.
    void AdvanceClock(std::chrono::milliseconds step);

    // What the server pushed to this page without being asked since the last
    // call, once what waits on the core loop has run: changes that another
    // page's handler, a closure handed back by background work or a timer
    // of the server made to its form. Each as the page gets it.
    std::vector<TPageReply> Pushes();

    // Background work (TThread, qb::RunInBackground) runs only here, one
    // work at a time on a worker, while the test waits: each closure it
    // hands back (TThread::Queue, Synchronize) runs as the core thread would
    // run it, before the work goes on. TThread::Sleep returns at once.
    // Runs waiting work and its closures until none is left; the number of
    // closures handed back.
    int RunBackground();
    // The same, stopping once `closures` closures were handed back (and
    // run): the work pauses there, so a test can act in between, as a user
    // clicking Cancel would. -1: until none is left.
    int StepBackground(int closures = 1);

    // The server's trace of the last message.
    const std::vector<std::string>& Trace() const;

private:
    static std::string TypeMismatch(const TComponent* component, const char* expected);
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
