/*
 * Drives an app's page in process for tests. Each TAppTester action builds the JSON message a page
 * would send and encodes it as a browser would. It passes the message through the server's own
 * init, event, interaction or heartbeat branch over a stand-alone connection, then decodes the
 * answer into a TPageReply. Process-wide state (the manual core loop, the plug-in registry, the
 * sweep timer and the live-pages hub) sits in TKitProcess: the first tester acquires it and the
 * last releases it. Each tester's TImpl keeps its scratch folder, the handle of the form shown,
 * the sessions its messages made, the open dialogs and the pushes received. Dispatch turns server
 * failures into EAppTestError.
 */
#include <quibo/TestKit.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include <quibo/Quibo.h>
#include <quibo/RunningCode.h>
#include <quibo/TextCoding.h>

#include "AppRegistry.h"
#include "ComponentRegistry.h"
#include "ControlRules.h"
#include "Config.h"
#include "Event.h"
#include "Heartbeat.h"
#include "Init.h"
#include "KeyEvents.h"
#include "LivePages.h"
#include "ManualExecutor.h"
#include "PathCoding.h"
#include "Reply.h"
#include "ResourceLocation.h"
#include "Status.h"
#include "TraceLog.h"

namespace fs = std::filesystem;
using TJsonText = nlohmann::ordered_json;

namespace {
// The core loop, the clock and the component plug-ins are the process's:
// testers alive at the same time share them, the last one releases them.
struct TKitProcess {
    // Number of live testers; Acquire sets up only at 0 and Release tears down only on reaching 0.
    int Users = 0;
    // The canonical plug-in folder that is loaded; later testers must ask for the same one.
    fs::path Vcls;
    std::unique_ptr<TManualExecutor> Loop;
    TExecutor::TTimerId Sweep = 0;
    // Where the sweep's trace lines go: the Traces of the tester that last dispatched, advanced
    // the clock or stepped work. When null, the lines are dropped.
    std::vector<std::string>* SweepTrace = nullptr;
    // What pages hear without asking goes to every tester's page at once.
    TConfig Config;
    TTraceLog Trace;
    TResourceLocation Resources;
    // Context for the live-pages hub, which is separate from each tester's own context and shared
    // by all testers.
    TServerContext Server;
    // Made last in Acquire from the loop and this context, and reset in Release before the loop it
    // was made with.
    std::unique_ptr<TLivePages> Live;
};

TKitProcess& Process()
{
    // A function-local static, built on first use and shared by every tester in the process.
    static TKitProcess process;
    return process;
}

double ElapsedSeconds()
{
    // Test clock in seconds: 5000 ms of advanced time reads 5.0. It reads 0 before any loop
    // exists.
    return Process().Loop ? static_cast<double>(Process().Loop->Now().count()) / 1000 : 0;
}

fs::path KitFolder()
{
    Dl_info info{};
    // dladdr on a function of this library gives the file of the shared object holding it, so
    // plug-ins are looked for beside it.
    if (!dladdr(reinterpret_cast<void*>(&KitFolder), &info) || !info.dli_fname) return {};
    return fs::absolute(info.dli_fname).parent_path();
}

// Installed, the plug-ins sit in lib/quibo/vcls beside lib/ of this
// library; in a build tree, in vcls/ beside it.
fs::path DefaultVcls()
{
    // A non-empty QUIBO_VCLS_DIR wins over the folders beside the library.
    if (const char* folder = std::getenv("QUIBO_VCLS_DIR"); folder && *folder) return folder;
    const fs::path here = KitFolder();
    std::error_code ignored;
    // The installed layout is tried before the build-tree layout.
    for (const fs::path& candidate : {here / "quibo" / "vcls", here / "vcls"})
        if (fs::is_directory(candidate, ignored)) return candidate;
    throw EAppTestError("no component plug-ins found beside " + here.string() +
                        " (looked for quibo/vcls and vcls); pass the vcls folder to TAppTester or set QUIBO_VCLS_DIR");
}

void Acquire(const fs::path& wanted)
{
    TKitProcess& process = Process();
    // Canonical form, so two spellings of the same folder compare equal below.
    const fs::path vcls = fs::weakly_canonical(wanted.empty() ? DefaultVcls() : wanted);
    // A later tester only checks the folder and counts itself; setup is done once.
    if (process.Users > 0) {
        if (vcls != process.Vcls)
            throw EAppTestError("testers alive at the same time share one vcls folder: " + process.Vcls.string() +
                                " is loaded, " + vcls.string() + " was asked for");
        ++process.Users;
        return;
    }
    if (!fs::is_directory(vcls)) throw EAppTestError("no vcls folder at " + vcls.string());
    // Plug-ins are registered before the loop and the hub exist.
    qbLoadVclRegistry(vcls);
    process.Vcls = vcls;
    process.Loop = std::make_unique<TManualExecutor>();
    // Background work runs only when the test steps it, so tests are deterministic.
    qbSetBackgroundStepped(true);
    // The server's sweep, every five seconds of the test's clock.
    process.Sweep = process.Loop->SetTimer(std::chrono::seconds(5), true, [] {
        const auto trace = [](const std::string& line) {
            if (Process().SweepTrace) Process().SweepTrace->push_back(line);
        };
        // The same trace sink is passed for both kinds of lines the sweep writes.
        qbSweepSessions({ElapsedSeconds, trace, trace});
    });
    process.Server.Config = &process.Config;
    process.Server.Trace = &process.Trace;
    process.Server.Resources = &process.Resources;
    process.Server.SendToMonitor = [](std::string_view) {};
    process.Server.ElapsedSeconds = ElapsedSeconds;
    // Milliseconds of test time, cut to 32 bits as a tick count.
    process.Server.TickCount = [] { return static_cast<std::uint32_t>(ElapsedSeconds() * 1000); };
    // Pushes come as soon as the page took the last, and sessions live by
    // the heartbeats the test sends, so that a test can end one.
    process.Live = std::make_unique<TLivePages>(*process.Loop, process.Server,
                                                TLivePages::TOptions{std::chrono::milliseconds(0), false});
    // Set last, so a throw above leaves the count at zero.
    process.Users = 1;
}

void Release()
{
    TKitProcess& process = Process();
    // Only the last tester to go tears the shared state down.
    if (--process.Users > 0) return;
    // Work still waiting or paused is cancelled and let end; its last tasks
    // (dropped closures, thread objects to free) run before the loop goes.
    qbStopBackground(std::chrono::seconds(5));
    // Runs the tasks that stopping the background work posted, while the loop still exists.
    process.Loop->RunPosted();
    // The hub goes before the loop it was made with.
    process.Live.reset();
    process.Loop.reset();
    qbReleaseVclRegistry();
    // The registry list is emptied after release, so a later Acquire starts from none.
    VclRegistry.clear();
    process.Vcls.clear();
}

// The library of a form class linked into the test: Open(TFormFactory)
// registers it as an app whose qbLoad calls the factory of the moment.
const TAppTester::TFormFactory* CurrentFactory = nullptr;
// The app name under which linked form classes are registered and opened.
constexpr const char* LinkedAppName = "linked";

TForm* LoadLinked(const char* params, TADOConnection* connection, TApplication*, TScreen*)
{
    // Null when no Open(TFormFactory) call is in progress, which the page start reports as no
    // form.
    return CurrentFactory ? (*CurrentFactory)(params, connection) : nullptr;
}

// What a browser does to the text of a path before sending it: the bytes
// that cannot stand in a path are percent-encoded.
std::string BrowserPath(std::string_view text)
{
    // Printable ASCII stays except the listed characters; a space, a control byte or any byte from
    // 0x7F up becomes a %XX escape.
    return PercentEncode(text, [](unsigned char byte) {
        return byte > 0x20 && byte < 0x7f && std::string_view("\"#<>`{}").find(static_cast<char>(byte)) == std::string_view::npos;
    });
}

// The value of an event as the page escapes it.
std::string PageValue(std::string_view value)
{
    return qbEscape(value);
}

// The string literal starting at pos (a JSON string, as the SDK writes
// them into scripts); empty when there is none.
std::optional<std::string> LiteralAt(const std::string& script, std::size_t pos)
{
    // The literal must begin exactly at pos.
    if (pos >= script.size() || script[pos] != '"') return std::nullopt;
    // The scan skips the character after each backslash, so an escaped quote does not end the
    // literal; JSON parsing then undoes the escapes.
    std::size_t end = pos + 1;
    while (end < script.size() && script[end] != '"') end += script[end] == '\\' ? 2 : 1;
    if (end >= script.size()) return std::nullopt;
    try {
        return TJsonText::parse(script.substr(pos, end - pos + 1)).get<std::string>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::set<std::int64_t> SessionHandles()
{
    std::set<std::int64_t> handles;
    // Dispatch compares these handles before and after a message to learn which sessions it made.
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->ScreenSnap()) handles.insert(Screen->Forms(i)->Handle());
    return handles;
}

// The names of a form's components, and of those of the forms it embeds.
void OwnedNames(const TComponent* owner, std::vector<std::string>& names)
{
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        const TComponent* component = owner->Components(i);
        if (!component->Name().empty()) names.push_back(component->Name());
        if (dynamic_cast<const TForm*>(component)) OwnedNames(component, names);
    }
}

TComponent* FindOwned(const TComponent* owner, std::string_view name)
{
    // The owner's own components come first, then each embedded form depth-first; the first match
    // wins.
    if (TComponent* found = owner->FindComponent(name)) return found;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* form = dynamic_cast<TForm*>(owner->Components(i)))
            if (TComponent* found = FindOwned(form, name)) return found;
    return nullptr;
}

// Components drawn by a plug-in whose name is no identifier: the page
// cannot name them, so they do not appear on it.
// Unnamed controls get a name as the page is built; a name that is no
// identifier is the app's own and keeps the control off the page.
void BadNames(const TComponent* owner, std::vector<std::string>& found)
{
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        const TComponent* component = owner->Components(i);
        if (qbFindVclForRender(component->ClassName()) && !IsValidIdent(component->Name()))
            found.push_back("a " + component->ClassName() + " named \"" + component->Name() + "\" (component " +
                            std::to_string(i) + " of " + owner->ClassName() + ")");
        if (dynamic_cast<const TForm*>(component)) BadNames(component, found);
    }
}

std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    // An empty list reads "none", so error messages always name something.
    return text.empty() ? "none" : text;
}

std::string Describe(const TForm* form)
{
    return form->ClassName() + (form->Name().empty() ? "" : " " + form->Name());
}

std::int64_t PageHandle(const std::string& page)
{
    const auto pos = page.find("clientid:");
    // Reads the digits after "clientid:" (9 characters): "clientid:42," gives 42. It gives 0 when
    // the marker is absent.
    return pos == std::string::npos ? 0 : std::atoll(page.c_str() + pos + 9);
}
}  // namespace

std::vector<std::string> TPageReply::Messages() const
{
    std::vector<std::string> texts;
    // Each call kind is searched through the whole text in turn.
    for (const std::string_view call : {"$message({", "$notify({"}) {
        for (auto pos = Text.find(call); pos != std::string::npos; pos = Text.find(call, pos + 1)) {
            const auto member = Text.find("message:", pos);
            // Once no "message:" follows a call, no later call can have one either.
            if (member == std::string::npos) break;
            // The literal must start right after the colon (8 characters on); otherwise nothing is
            // taken.
            if (auto text = LiteralAt(Text, member + 8)) texts.push_back(std::move(*text));
        }
    }
    return texts;
}

struct TAppTester::TImpl {
    fs::path Base;
    TConfig Config;
    TTraceLog TraceLog;
    TResourceLocation Resources;
    TServerContext Server;
    // Server trace lines of the last message, cleared as each Dispatch starts.
    std::vector<std::string> Traces;
    // The last monitor line starting "[ERROR]" during a dispatch; Dispatch turns it into an
    // EAppTestError.
    std::string Failure;
    std::string Page;
    // Handle of the form shown; 0 before Open or while Open runs.
    std::int64_t Current = 0;
    // Handles of sessions this tester's messages made; the destructor frees those forms.
    std::set<std::int64_t> Sessions;
    // Set while the page's input query is open and holds the method its answer goes under;
    // BoxMethod does the same for message boxes.
    std::optional<std::string> QueryMethod;
    std::optional<std::string> BoxMethod;
    TPageFacts Facts;
    // Replies the channel received, handed out and emptied by Pushes.
    std::vector<TPageReply> Pushed;
    std::shared_ptr<TPushChannel> Channel;

    TImpl()
    {
        // mkdtemp replaces the XXXXXX in place, so pattern holds the folder's name afterwards.
        std::string pattern = (fs::temp_directory_path() / "quibo-kit-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw EAppTestError("cannot make a scratch folder in " + fs::temp_directory_path().string());
        Base = pattern;
        fs::create_directory(Base / "apps");
        TraceLog.Sink = [this](const std::string& line) { Traces.push_back(line); };
        TraceLog.SetTracing(true);
        Server.BaseFolder = Base;
        Server.AppsFolder = Base / "apps";
        Server.Config = &Config;
        Server.Trace = &TraceLog;
        Server.Resources = &Resources;
        Server.SendToMonitor = [this](std::string_view text) {
            // Only error lines are kept, and a later one replaces an earlier one.
            if (text.starts_with("[ERROR]")) Failure = text;
        };
        Server.ElapsedSeconds = ElapsedSeconds;
        Server.TickCount = [] { return static_cast<std::uint32_t>(ElapsedSeconds() * 1000); };
    }

    ~TImpl()
    {
        // Closing makes the channel refuse further sends before this tester's Pushed goes.
        if (Channel) Channel->Close();
        std::error_code ignored;
        fs::remove_all(Base, ignored);
    }

    // Looked up by handle each time, so a form the app or the sweep freed reads as null.
    TForm* Form() const { return Current ? qbFindForm(Current) : nullptr; }

    TForm* LiveForm(std::string_view action) const
    {
        TForm* form = Form();
        if (!form)
            throw EAppTestError(std::string(action) + ": the page has no form (" +
                                (Current ? "its session ended, or the app freed it" : "no page was opened") + ")");
        return form;
    }

    TComponent* Find(std::string_view name, std::string_view action) const
    {
        TForm* form = LiveForm(action);
        if (TComponent* found = FindOwned(form, name)) return found;
        std::vector<std::string> names;
        OwnedNames(form, names);
        throw EAppTestError(std::string(action) + ": no control named \"" + std::string(name) + "\" on " +
                            Describe(form) + "; it has " + Join(names));
    }

    // One message through a branch of the server, as the listener hands it
    // on; the reply as the page reads it. The loop runs what the handlers
    // posted once the answer is out, as the server's loop would.
    TPageReply Dispatch(void (*branch)(TRequestContext&), const TJsonText& message, const std::string& action)
    {
        Traces.clear();
        Failure.clear();
        Process().SweepTrace = &Traces;
        // Handles alive before the branch runs, compared after it to find the sessions it made.
        const std::set<std::int64_t> before = SessionHandles();
        // Remembered to tell afterwards whether the message freed the form the page showed.
        const std::int64_t shown = Current;
        THttpConnection connection;
        THttpGetFlag flags = THttpGetFlag::hgSendDoc;
        TRequestContext request(Server, connection, flags);
        std::string thrown;
        try {
            // Same route as a real page: JSON text, encoded as a browser path, decoded by the
            // server's own path decoding, then parsed.
            request.Message = TClientMessage::Parse(qbDecodePath(BrowserPath(message.dump())));
            request.ShuntValue = 1;
            branch(request);
        } catch (const std::exception& e) {
            // Worded as the server's own report of the request.
            Server.ReportFailure("OnGetDocument", e.what());
            thrown = e.what();
        } catch (...) {
            Server.ReportFailure("OnGetDocument", "unknown exception");
            thrown = "unknown exception";
        }
        // Runs what handlers posted, after the answer is written, as the server's loop would.
        Application->ProcessMessages();
        for (const auto handle : SessionHandles())
            if (!before.contains(handle)) Sessions.insert(handle);

        TPageReply reply = Read(connection, shown);
        // A whole page replaces the shown form, closes any open dialogs and opens a new push
        // channel.
        if (reply.Kind == TReplyKind::ShowForm || reply.Kind == TReplyKind::Html) {
            Page = reply.Text;
            Current = PageHandle(Page);
            QueryMethod.reset();
            BoxMethod.reset();
            Listen();
        }
        // ShowForm and Gone replies explain a missing form; any other reply that leaves it freed
        // is an error.
        if (shown && reply.Kind != TReplyKind::ShowForm && !qbFindForm(shown) && reply.Kind != TReplyKind::Gone)
            throw EAppTestError(action + " freed the form the page shows (the page is left without a session); "
                                         "show another form with qb::ShowForm instead, the server ends the old one");
        // A failure the server showed the page (it traces) is one all the same.
        if (!thrown.empty() || !Failure.empty())
            throw EAppTestError(action + " failed: " + (Failure.empty() ? thrown : Failure));
        // Only updates can open a dialog.
        if (reply.Kind == TReplyKind::Update) NoteDialogs(reply.Text);
        // A newly shown form gets the same name check as the first one.
        if (reply.Kind == TReplyKind::ShowForm) CheckNames(action);
        return reply;
    }

    TPageReply Read(const THttpConnection& connection, std::int64_t shown) const
    {
        TPageReply reply;
        // No answer reads as None.
        if (!connection.Answered()) return reply;
        if (connection.AnswerStatus() != 200) {
            // A failed status counts as Gone only when the form shown has since been freed.
            if (shown && !qbFindForm(shown)) reply.Kind = TReplyKind::Gone;
            return reply;
        }
        return ReadReply(connection.AnswerBody());
    }

    // A reply or a push as the page reads it.
    static TPageReply ReadReply(std::string wire)
    {
        // Percent escapes only: a plus sign stands for itself.
        for (auto pos = wire.find('+'); pos != std::string::npos; pos = wire.find('+', pos)) wire.replace(pos, 1, "%2B");
        const TJsonText json = TJsonText::parse(qbDecodeReply(wire));
        // An unknown or missing kind reads as None.
        const std::string kind = json.value("m", "");
        TPageReply reply;
        reply.Kind = kind == "ok"         ? TReplyKind::Ok
                     : kind == "update"   ? TReplyKind::Update
                     : kind == "showform" ? TReplyKind::ShowForm
                     : kind == "html"     ? TReplyKind::Html
                                          : TReplyKind::None;
        // Text is taken only from a string "o" member.
        if (json.contains("o") && json["o"].is_string()) reply.Text = json["o"].get<std::string>();
        return reply;
    }

    // The page's channel: it takes each push at once, as a quick reader does.
    class TKitChannel : public TPushChannel, public std::enable_shared_from_this<TKitChannel> {
    public:
        // Holds a reference to the tester's Pushed vector, so the tester closes the channel before
        // the vector goes.
        explicit TKitChannel(std::vector<TPageReply>& pushed) : FPushed(pushed) {}
        bool Send(std::string text) override
        {
            // Once closed, pushes are refused, and the server sees false.
            if (FClosed) return false;
            FPushed.push_back(ReadReply(std::move(text)));
            // Reports the channel writable on the loop, as a socket would after a quick read. The
            // weak pointer skips the call if the channel is gone by then.
            Process().Loop->Post([self = weak_from_this()] {
                if (const auto channel = self.lock(); channel && channel->OnWritable)
                    channel->OnWritable();
            });
            return true;
        }
        bool Closed() const override { return FClosed; }
        bool LongPoll() const override { return false; }
        void Close() override
        {
            // Closing twice is harmless; OnClosed runs only the first time.
            if (FClosed) return;
            FClosed = true;
            if (OnClosed) OnClosed();
        }

    private:
        std::vector<TPageReply>& FPushed;
        bool FClosed = false;
    };

    // A page the server wrote whole listens from then on.
    void Listen()
    {
        // Only one channel listens; the old page's channel is closed first.
        if (Channel) Channel->Close();
        Channel.reset();
        // No form shown means nothing to listen for.
        if (!Current) return;
        Channel = std::make_shared<TKitChannel>(Pushed);
        THttpConnection request;
        // The listen request names the page by its handle.
        request.Params = "i=" + std::to_string(Current) + "&n=0";
        THttpGetFlag flags = THttpGetFlag::hgSendDoc;
        Process().Live->Open(request, flags, Channel);
    }

    // The page's dialogs open when a reply sets them visible; an answer
    // goes back under the method the app named.
    void NoteDialogs(const std::string& script)
    {
        const auto method = [&script](std::string_view member) {
            // The last assignment in the script wins, as it would when the page runs it.
            const auto pos = script.rfind(member);
            return pos == std::string::npos ? std::nullopt : LiteralAt(script, pos + member.size());
        };
        if (script.find("this.input_query_visible=true;") != std::string::npos)
            QueryMethod = method("this.input_query_method=").value_or("processinputquery");
        // If no method is named, BoxMethod stays empty, so no message box counts as open.
        if (script.find("this.message_box_visible=true;") != std::string::npos) BoxMethod = method("this.message_box_method=");
    }

    // The answer of one of the page's dialogs, under the method the app
    // named; the dialog closes as the answer goes.
    TPageReply Answer(std::optional<std::string>& method, std::string_view kind, std::string_view value,
                      const std::string& dialog)
    {
        const std::string action = "Answer the " + dialog;
        TForm* form = LiveForm(action);
        // An answer with no open dialog is refused rather than sent.
        if (!method) throw EAppTestError(action + ": no " + dialog + " is open on the page");
        TJsonText message = TJsonText::object();
        message["m"] = "interaction";
        message["i"] = form->Handle();
        message["s"] = kind;
        message["t"] = PageValue(*method);
        message["v"] = PageValue(value);
        // Cleared before dispatch, so the dialog counts as closed even if the answer fails; a
        // reply that opens it again sets it anew.
        method.reset();
        return Dispatch(qbInteraction, message, action);
    }

    void CheckNames(const std::string& action) const
    {
        std::vector<std::string> found;
        if (TForm* form = Form()) BadNames(form, found);
        if (!found.empty())
            throw EAppTestError(action + ": controls missing from the page, as their names are no identifiers (a "
                                         "letter or _, then letters, digits or _): " + Join(found));
    }

    TPageReply Event(TComponent* control, std::string_view event, std::string_view value, const std::string& action)
    {
        TJsonText message = TJsonText::object();
        message["m"] = "event";
        // The owning form's handle, or 0 for a component with no form.
        message["i"] = qbOwnerHandle(*control);
        message["c"] = control->Name();
        message["v"] = PageValue(value);
        message["e"] = event;
        return Dispatch(qbEvent, message, action);
    }

    // An action of the user's on a control they can reach.
    TPageReply UserEvent(std::string_view name, std::string_view event, std::string_view value, const std::string& action)
    {
        TComponent* control = Find(name, action);
        // Non-visual components such as menus skip the reach check.
        if (auto* visual = dynamic_cast<TControl*>(control); visual && !qbTakesInput(*visual))
            throw EAppTestError(action + ": " + std::string(name) + " is hidden or disabled (or a parent is), so a user cannot reach it");
        return Event(control, event, value, action);
    }

    // The page names a tree's node by its ItemId, and only one the user sees.
    TPageReply TreeNodeEvent(std::string_view name, std::string_view text, const char* event, const std::string& action)
    {
        auto* tree = dynamic_cast<TTreeView*>(Find(name, action));
        if (!tree) throw EAppTestError(action + ": " + std::string(name) + " is no tree view");
        std::vector<std::string> seen;
        // Nodes in tree order; the first node with the text decides the outcome, and the loop ends
        // there.
        for (TTreeNode* node = tree->Items().GetFirstNode(); node; node = node->GetNext()) {
            if (node->Text() != text) {
                if (node->IsVisible()) seen.push_back(node->Text());
                continue;
            }
            if (!node->IsVisible())
                throw EAppTestError(action + ": the node is inside a collapsed one (expand " + node->Parent()->Text() +
                                    " first)");
            // The page sends the node's ItemId, not its text.
            return UserEvent(name, event, std::to_string(node->ItemId()), action);
        }
        // Reached only when no node matched, so seen then lists every visible node.
        throw EAppTestError(action + ": no such node; the user sees " + Join(seen));
    }

    TJsonText ScreenFacts() const
    {
        TJsonText facts = TJsonText::object();
        // 2 for a phone, 1 otherwise; qbOsToShift reads these as Android and PC.
        facts["os"] = Facts.Phone ? 2 : 1;
        // A phone reports "90" when wider than tall and "0" otherwise; a desktop's orientation is
        // "undefined".
        facts["orientation"] = Facts.Phone ? (Facts.Width > Facts.Height ? "90" : "0") : "undefined";
        for (const char* name : {"clientwidth", "innerwidth", "bodywidth", "screenwidth", "availwidth"})
            facts[name] = Facts.Width;
        for (const char* name : {"clientheight", "innerheight", "screenheight", "availheight"}) facts[name] = Facts.Height;
        facts["bodyheight"] = 0;
        facts["devicepixelratio"] = Facts.DevicePixelRatio;
        return facts;
    }

    TPageReply Open(const std::string& appName, const TPageFacts& facts)
    {
        Facts = facts;
        TJsonText message = TJsonText::object();
        message["m"] = "init";
        message["url"] = appName + ".qb";
        message["params"] = qbEscape(facts.Params);
        message.update(ScreenFacts());
        // Cleared so that Dispatch does not treat the start as freeing an earlier form.
        Current = 0;
        const std::string action = "opening " + appName;
        TPageReply reply = Dispatch(qbInit, message, action);
        // No form after the start: a server error wins, otherwise LoadProblem says why.
        if (!Form()) {
            if (!Failure.empty()) throw EAppTestError(action + " failed: " + Failure);
            throw EAppTestError(action + " gave no page: " + LoadProblem(appName));
        }
        CheckNames(action);
        // Cookies go one event each to the "_cookie" target after the page starts, and each must
        // be answered Ok.
        for (const auto& [name, value] : facts.Cookies) {
            TJsonText cookie = TJsonText::object();
            cookie["m"] = "event";
            cookie["i"] = Current;
            cookie["c"] = "_cookie";
            cookie["name"] = name;
            cookie["v"] = value;
            if (Dispatch(qbEvent, cookie, action + ", cookie " + name).Kind != TReplyKind::Ok)
                throw EAppTestError(action + ": the page refused the cookie " + name);
        }
        return reply;
    }

    // Why an app library gave no form, in the loader's words.
    std::string LoadProblem(const std::string& appName) const
    {
        const fs::path file = Base / "apps" / qbAppFileName(appName);
        // A linked app has no library file to inspect.
        if (appName == LinkedAppName) return "the form factory returned no form";
        // The same symlink the server loaded; on failure dlerror gives the loader's own reason.
        void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return dlerror();
        // The library only says whether it has qbLoad; whether qbLoad ran is not known here.
        const bool exported = dlsym(library, qbLoadName) != nullptr;
        dlclose(library);
        return exported ? "its qbLoad returned no form" : "it exports no qbLoad";
    }
};

TAppTester::TAppTester(const fs::path& vclsFolder)
{
    // Shared state comes first, so TImpl's server context has a clock to read.
    Acquire(vclsFolder);
    try {
        F = std::make_unique<TImpl>();
    } catch (...) {
        // If the scratch folder cannot be made, the tester count is given back before rethrowing.
        Release();
        throw;
    }
}

TAppTester::~TAppTester()
{
    // The sweep stops tracing into this tester's Traces before they go.
    if (Process().SweepTrace == &F->Traces) Process().SweepTrace = nullptr;
    // Forms of ended sessions are no longer found, and deleting null does nothing.
    for (const auto handle : F->Sessions) delete qbFindForm(handle);
    Application->ProcessMessages();
    // TImpl goes, closing its channel and removing its folder, while the shared loop still exists.
    F.reset();
    Release();
}

void TAppTester::SetConnection(TADOConnection* connection)
{
    F->Server.Connection = connection;
}

TPageReply TAppTester::Open(const fs::path& appLibrary, const TPageFacts& facts)
{
    if (!fs::is_regular_file(appLibrary)) throw EAppTestError("no app library at " + appLibrary.string());
    // The app's name is the library file's stem: build/apps/shop.so opens as "shop".
    const std::string name = appLibrary.stem().string();
    const fs::path link = F->Base / "apps" / qbAppFileName(name);
    std::error_code ignored;
    // An earlier link of the same name is replaced, so reopening picks up the given file.
    fs::remove(link, ignored);
    // An absolute target keeps the link valid from inside the scratch folder.
    fs::create_symlink(fs::absolute(appLibrary), link);
    return F->Open(name, facts);
}

TPageReply TAppTester::Open(TFormFactory create, const TPageFacts& facts)
{
    const std::string fileName = qbAppFileName(LinkedAppName);
    // Registered once per process; the handle of the running program stands for the library.
    if (!AppRegistry.Find(fileName))
        AppRegistry.Append({fileName, 0, reinterpret_cast<std::uintptr_t>(dlopen(nullptr, RTLD_NOW)), LoadLinked, {}, 1, {}});
    // Points at the argument, which is valid only during this call; TReset clears it on return or
    // on a throw.
    CurrentFactory = &create;
    struct TReset {
        ~TReset() { CurrentFactory = nullptr; }
    } reset;
    return F->Open(LinkedAppName, facts);
}

TForm* TAppTester::Form() const
{
    return F->Form();
}

const std::string& TAppTester::Page() const
{
    return F->Page;
}

TComponent* TAppTester::Find(std::string_view name) const
{
    return F->Find(name, "Find");
}

std::string TAppTester::TypeMismatch(const TComponent* component, const char* expected)
{
    return component->Name() + " is a " + component->ClassName() + ", not a " + expected;
}

std::vector<std::string> TAppTester::State(std::string_view name) const
{
    TComponent* component = F->Find(name, "State");
    const TQBVclLibrary* plugin = qbFindVclForRender(component->ClassName());
    if (!plugin || !plugin->GetMethod) throw EAppTestError("State: no plug-in draws a " + component->ClassName());
    // The plug-in returns JSON text of a string array, which qbFreeText frees on both paths below.
    char* text = plugin->GetMethod(component);
    std::vector<std::string> lines;
    try {
        // A null text parses as empty text, which fails and is reported as no list.
        lines = TJsonText::parse(text ? text : "").get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        qbFreeText(text);
        throw EAppTestError("State: the plug-in of " + component->ClassName() + " gave no list of lines: " + e.what());
    }
    qbFreeText(text);
    return lines;
}

TPageReply TAppTester::Click(std::string_view name)
{
    return F->UserEvent(name, "onclick", "", "Click " + std::string(name));
}

TPageReply TAppTester::Type(std::string_view name, std::string_view text)
{
    return F->UserEvent(name, "onchange", text, "Type into " + std::string(name));
}

TPageReply TAppTester::Choose(std::string_view name)
{
    const std::string action = "Choose " + std::string(name);
    // Throws for anything but a radio button before the click is sent.
    Find<TRadioButton>(name);
    return F->UserEvent(name, "onclick", "", action);
}

TPageReply TAppTester::Choose(std::string_view name, std::string_view item)
{
    const std::string action = "Choose \"" + std::string(item) + "\" in " + std::string(name);
    TComponent* control = F->Find(name, action);
    if (auto* combo = dynamic_cast<TComboBox*>(control)) {
        // An exact item text is sent as "#" and its index.
        const int index = combo->Items().IndexOf(std::string(item));
        if (index >= 0) return F->UserEvent(name, "onchange", "#" + std::to_string(index), action);
        // A drop-down list accepts only its items; other styles take any text, sent as typed.
        if (combo->Style() == csDropDownList)
            throw EAppTestError(action + ": no such item; it has " + Join({combo->Items().begin(), combo->Items().end()}));
        return F->UserEvent(name, "onchange", item, action);
    }
    if (auto* list = dynamic_cast<TListBox*>(control)) {
        const int index = list->Items().IndexOf(std::string(item));
        if (index < 0)
            throw EAppTestError(action + ": no such item; it has " + Join({list->Items().begin(), list->Items().end()}));
        // A list box sends the bare index as a click, with no "#".
        return F->UserEvent(name, "onclick", std::to_string(index), action);
    }
    if (auto* pages = dynamic_cast<TPageControl*>(control)) {
        std::vector<std::string> sheets;
        for (int i = 0; i < pages->PageCount(); ++i) {
            TTabSheet* sheet = pages->Pages(i);
            // A sheet matches by name ignoring case, or by exact caption; the page is sent its
            // name.
            if (SameText(sheet->Name(), item) || sheet->Caption() == item)
                return F->UserEvent(name, "onchange", sheet->Name(), action);
            sheets.push_back(sheet->Caption());
        }
        throw EAppTestError(action + ": no such sheet; it has " + Join(sheets));
    }
    throw EAppTestError(action + ": " + control->ClassName() + " offers no items (a combo box, list box or page control does)");
}

TPageReply TAppTester::Check(std::string_view name, bool checked)
{
    const std::string action = std::string(checked ? "Tick " : "Untick ") + std::string(name);
    auto* box = Find<TCheckBox>(name);
    // With the box already in the wanted state, no message is sent and Ok comes back.
    TPageReply reply{TReplyKind::Ok, {}};
    // A box that allows the grayed state takes up to two clicks.
    for (int clicks = 0; clicks < 2 && box->Checked() != checked; ++clicks) {
        reply = F->UserEvent(name, "onclick", "", action);
        // The box is looked up again after each click, so its state is read from the control the
        // form now holds.
        box = Find<TCheckBox>(name);
    }
    return reply;
}

TPageReply TAppTester::Pick(std::string_view name, std::string_view value)
{
    Find<TDateTimePicker>(name);
    return F->UserEvent(name, "onchange", value, "Pick " + std::string(value) + " in " + std::string(name));
}

TPageReply TAppTester::Slide(std::string_view name, int position)
{
    Find<TTrackBar>(name);
    return F->UserEvent(name, "onchange", std::to_string(position), "Slide " + std::string(name));
}

TPageReply TAppTester::SelectCell(std::string_view name, int col, int row)
{
    Find<TStringGrid>(name);
    return F->UserEvent(name, "onclick", std::to_string(col) + "," + std::to_string(row),
                        "Select cell " + std::to_string(col) + "," + std::to_string(row) + " of " + std::string(name));
}

TPageReply TAppTester::Expand(std::string_view name, std::string_view node)
{
    return F->TreeNodeEvent(name, node, "onexpand", "Expand \"" + std::string(node) + "\" in " + std::string(name));
}

TPageReply TAppTester::Collapse(std::string_view name, std::string_view node)
{
    return F->TreeNodeEvent(name, node, "oncollapse", "Collapse \"" + std::string(node) + "\" in " + std::string(name));
}

TPageReply TAppTester::Select(std::string_view name, std::string_view node)
{
    return F->TreeNodeEvent(name, node, "onclick", "Select \"" + std::string(node) + "\" in " + std::string(name));
}

TPageReply TAppTester::ClickMenu(std::string_view itemName)
{
    const std::string action = "Click menu item " + std::string(itemName);
    auto* item = Find<TMenuItem>(itemName);
    // The page names an item by its indexes from the menu bar down: "1-0".
    std::string path;
    TMenuItem* root = item;
    // Walks up to the menu's root item, adding each level's index in front: item 0 under item 1
    // gives "1-0".
    for (; root->Parent(); root = root->Parent()) {
        TMenuItem* parent = root->Parent();
        int index = 0;
        while (parent->Items(index) != root) ++index;
        path = std::to_string(index) + (path.empty() ? "" : "-" + path);
    }
    const TComponent* owner = item->Owner();
    // The event goes to the main menu that owns the root, not to the item, and has no reach check.
    for (int i = 0; owner && i < owner->ComponentCount(); ++i)
        if (auto* menu = dynamic_cast<TMainMenu*>(owner->Components(i)); menu && menu->Items() == root)
            return F->Event(menu, "onclick", path, action);
    throw EAppTestError(action + ": the item is on no main menu of its form");
}

namespace {
// The first button of the form's tree (as the page lays it out) that a user
// could press and that answers the key: Default or Cancel.
TButton* KeyButton(TWinControl& parent, bool cancel)
{
    // Depth-first in control order; a matching button is taken before its own children are
    // searched.
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* control = parent.Controls(i);
        auto* button = dynamic_cast<TButton*>(control);
        // Only a button the user could press counts, so a hidden Default button gives way to the
        // next.
        if (button && (cancel ? button->Cancel() : button->Default()) && qbTakesInput(*button)) return button;
        if (auto* inner = dynamic_cast<TWinControl*>(control))
            if (TButton* found = KeyButton(*inner, cancel)) return found;
    }
    return nullptr;
}

// The item of a menu bar with this shortcut that the page can click, and
// its path ("1-0").
TMenuItem* ShortCutItem(TMenuItem& parent, TShortCut shortCut, std::string& path)
{
    for (int i = 0; i < parent.Count(); ++i) {
        TMenuItem* item = parent.Items(i);
        // Hidden and disabled items and separators are skipped with their submenus, but the
        // indexes still count them.
        if (!item->Visible() || !item->Enabled() || item->Caption() == "-") continue;
        const std::string index = path.empty() ? std::to_string(i) : path + "-" + std::to_string(i);
        // Only items without submenus carry a clickable shortcut.
        if (item->Count() == 0 && item->ShortCut() == shortCut) {
            path = index;
            return item;
        }
        // A copy, so a failed search under one item leaves path unchanged for the next.
        std::string inner = index;
        if (TMenuItem* found = ShortCutItem(*item, shortCut, inner)) {
            path = inner;
            return found;
        }
    }
    return nullptr;
}

// A key's wire value for one kind of key event ("code,modifiers").
std::string KeyValue(std::uint32_t code, TShortCut shortCut)
{
    // Shift 1, Ctrl 2, Alt 4: Ctrl+Shift+S gives "83,3".
    const int mods = (shortCut & scShift ? 1 : 0) + (shortCut & scCtrl ? 2 : 0) + (shortCut & scAlt ? 4 : 0);
    return std::to_string(code) + "," + std::to_string(mods);
}
}  // namespace

TPageReply TAppTester::Press(std::string_view name, std::string_view key)
{
    const std::string action = "Press " + std::string(key) + (name.empty() ? "" : " in " + std::string(name));
    // TextToShortCut gives 0 for text it cannot read.
    const TShortCut shortCut = TextToShortCut(key);
    if (shortCut == 0) throw EAppTestError(action + ": no such key (try \"Enter\", \"Esc\", \"Ctrl+S\", \"a\")");
    // While a dialog is open the page takes no keys, so pressing is refused.
    if (InputQueryOpen() || MessageBoxOpen()) throw EAppTestError(action + ": a dialog of the page is open; answer it first");
    TForm* form = F->LiveForm(action);
    TWinControl* control = nullptr;
    if (!name.empty()) {
        control = dynamic_cast<TWinControl*>(F->Find(name, action));
        if (!control) throw EAppTestError(action + ": " + std::string(name) + " cannot have the focus");
        if (!qbTakesInput(*control))
            throw EAppTestError(action + ": " + std::string(name) + " is hidden or disabled (or a parent is), so a user cannot reach it");
    }
    // Who hears the keys, as the page decides it.
    const std::string controlKeys = control ? qbKeyEvents(*control) : "";
    const std::string formKeys = qbKeyEvents(*form);
    // The control's own answer (which counts its previewing form) takes every key event.
    const bool toControl = !controlKeys.empty();
    // The form alone hears keys only when the control hears none, and either there is no control
    // or the form previews keys.
    const bool toForm = !toControl && !formKeys.empty() && (!control || form->KeyPreview());
    TPageReply all{TReplyKind::Ok, {}};
    bool done = false;
    // A reply that ends the page replaces the result and stops further sends; updates are joined,
    // and Ok adds nothing.
    const auto add = [&](TPageReply reply) {
        if (reply.Kind == TReplyKind::ShowForm || reply.Kind == TReplyKind::Gone || reply.Kind == TReplyKind::None) {
            all = std::move(reply);
            done = true;
        } else if (reply.Kind == TReplyKind::Update) {
            all.Kind = TReplyKind::Update;
            all.Text += reply.Text;
        }
    };
    const auto send = [&](char letter, std::string_view event, const std::string& value) {
        if (done) return;
        // Reach was checked above, so Event is used directly.
        if (toControl && controlKeys.find(letter) != std::string::npos) add(F->Event(control, event, value, action));
        if (toForm && formKeys.find(letter) != std::string::npos) {
            // Keys with no control go to the form under the "_key" target.
            TJsonText message = TJsonText::object();
            message["m"] = "event";
            message["i"] = form->Handle();
            message["c"] = "_key";
            message["v"] = value;
            message["e"] = event;
            add(F->Dispatch(qbEvent, message, action));
        }
    };
    // The low byte is the key's virtual code: Ctrl+S gives 83 here.
    const std::uint16_t code = shortCut & 0xFF;
    send('d', "onkeydown", KeyValue(code, shortCut));
    // The key's own action.
    const bool plain = (shortCut & (scShift | scCtrl | scAlt)) == 0;
    std::string path;
    TMenuItem* item = nullptr;
    TMainMenu* menu = nullptr;
    // The first main menu of the form holding an item with this shortcut decides.
    for (int i = 0; !item && i < form->ComponentCount(); ++i)
        if ((menu = dynamic_cast<TMainMenu*>(form->Components(i)))) item = ShortCutItem(*menu->Items(), shortCut, path);
    // A menu shortcut wins over Enter and Esc buttons.
    if (!done && item) {
        add(F->Event(menu, "onclick", path, action));
    } else if (!done && plain && (code == VK_RETURN || code == VK_ESCAPE)) {
        // Edits count as one-line fields, memos do not.
        const bool oneLine = dynamic_cast<TCustomEdit*>(control) && !dynamic_cast<TMemo*>(control);
        // Esc presses the Cancel button from anywhere; Enter presses the Default button only from
        // a one-line field.
        if (TButton* button = KeyButton(*form, code == VK_ESCAPE); button && (code == VK_ESCAPE || oneLine))
            add(F->Event(button, "onclick", "", action));
    }
    // A character (as typed) or Enter.
    if (key.size() == 1 || code == VK_RETURN)
        send('p', "onkeypress", KeyValue(key.size() == 1 ? static_cast<unsigned char>(key[0]) : VK_RETURN, 0));
    // The press above sent the character byte (97 for "a") or VK_RETURN with no modifiers; key up
    // repeats key down's value.
    send('u', "onkeyup", KeyValue(code, shortCut));
    return all;
}

TPageReply TAppTester::FireTimer(std::string_view name)
{
    const std::string action = "Timer " + std::string(name);
    auto* timer = Find<TTimer>(name);
    // The check uses the page's view of the timer, so a timer moved to the page still fires while
    // disabled in the server.
    if (!qbRunsInPage(*timer) || timer->Interval() == 0)
        throw EAppTestError(action + ": the timer does not run in the page (it is disabled or has no interval)");
    return F->Event(timer, "ontimer", "", action);
}

TPageReply TAppTester::ChooseFile(std::string_view name, std::string_view fileName)
{
    Find<TFileUpload>(name);
    // The file's name goes as the event's value.
    return F->UserEvent(name, "getfilename", fileName, "Choose file " + std::string(fileName) + " in " + std::string(name));
}

TPageReply TAppTester::FinishUpload(std::string_view name)
{
    Find<TFileUpload>(name);
    // The page reports a finished upload as "success".
    return F->UserEvent(name, "onenddock", "success", "Upload in " + std::string(name));
}

bool TAppTester::InputQueryOpen() const
{
    return F->QueryMethod.has_value();
}

TPageReply TAppTester::AnswerInputQuery(std::string_view answer)
{
    return F->Answer(F->QueryMethod, "inputquery", answer, "input query");
}

bool TAppTester::MessageBoxOpen() const
{
    return F->BoxMethod.has_value();
}

TPageReply TAppTester::AnswerMessageBox(TModalResult button)
{
    return F->Answer(F->BoxMethod, "messagebox", std::to_string(button), "message box");
}

TPageReply TAppTester::Resize(int width, int height)
{
    TForm* form = F->LiveForm("Resize");
    // Stored, so later screen facts report the new size.
    F->Facts.Width = width;
    F->Facts.Height = height;
    TJsonText message = TJsonText::object();
    message["m"] = "event";
    message["i"] = form->Handle();
    message["c"] = "_screen";
    // The size is sent twice: among the facts, then as width and height.
    message.update(F->ScreenFacts());
    message["width"] = width;
    message["height"] = height;
    return F->Dispatch(qbEvent, message, "Resize");
}

TPageReply TAppTester::Send(std::string_view name, std::string_view event, std::string_view value)
{
    const std::string action = std::string(event) + " on " + std::string(name);
    // Nothing is checked beyond the name, so hidden or disabled controls can be reached.
    return F->Event(F->Find(name, action), event, value, action);
}

TPageReply TAppTester::Heartbeat()
{
    TJsonText message = TJsonText::object();
    message["m"] = "heart";
    // Sent even with no page opened, as handle 0.
    message["i"] = F->Current;
    return F->Dispatch(qbHeart, message, "Heartbeat");
}

void TAppTester::AdvanceClock(std::chrono::milliseconds step)
{
    // Sweeps during this advance trace into this tester.
    Process().SweepTrace = &F->Traces;
    Process().Loop->Advance(step);
    Application->ProcessMessages();
}

std::vector<TPageReply> TAppTester::Pushes()
{
    // Posted work runs first, so pushes it causes are included.
    Application->ProcessMessages();
    return std::exchange(F->Pushed, {});
}

int TAppTester::RunBackground()
{
    return StepBackground(-1);
}

int TAppTester::StepBackground(int closures)
{
    Process().SweepTrace = &F->Traces;
    int handedBack = 0;
    // Tasks already posted run before any work is stepped.
    Process().Loop->RunPosted();
    while (closures < 0 || handedBack < closures) {
        const TBackgroundStep step = qbStepBackground();
        // Quiet means no work is left.
        if (step == TBackgroundStep::Quiet) break;
        if (step == TBackgroundStep::HandedBack) ++handedBack;
        // Runs closures that work handed back, so StepBackground(1) stops right after the first
        // has run.
        Process().Loop->RunPosted();
    }
    return handedBack;
}

const std::vector<std::string>& TAppTester::Trace() const
{
    return F->Traces;
}
