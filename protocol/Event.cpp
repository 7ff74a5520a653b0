#include "Event.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <quibo/Forms.h>
#include <quibo/Page.h>
#include <quibo/RunningCode.h>

#include "ComponentRegistry.h"
#include "ControlRules.h"
#include "Init.h"
#include "KeyEvents.h"
#include "PageBuilder.h"
#include "PropertyBag.h"
#include "Reply.h"
#include "ResourceLocation.h"
#include "ScreenFacts.h"
#include "Status.h"

TForm* qbFindForm(std::int64_t handle)
{
    return handle < 0 ? nullptr : Screen->FindForm(handle);
}

TComponent* qbSnapshotRoot(TForm* form)
{
    TWinControl* parent = form->Parent();
    if (parent && qbIsFormClass(*parent)) return parent;
    return form;
}

namespace {
// App handlers may free the form (or the form around it); then there is
// nothing left to answer for, and the old pointer is never used again.
void EnsureAlive(TRequestContext& request)
{
    request.Form = qbFindForm(request.FormHandle);
    if (!request.Form) throw std::runtime_error("the form went away during the event");
}

void ScreenChange(TRequestContext& request)
{
    TForm* form = request.Form;
    const TClientMessage& message = request.Message;
    if (!qbHearsScreen(*form)) {
        qbSendOk(request);
        return;
    }
    const auto os = message.Exists("os") ? message.Integer("os") : 1;
    const auto width = message.Integer("width");
    const auto height = message.Integer("height");
    const int angle = qbOrientationAngle(message.Text("orientation"));
    qbStoreScreenFacts(form, message);
    qbSetProp(form, "os", std::to_string(os));
    qbSetProp(form, "screenwidth", message.Text("width"));
    qbSetProp(form, "screenheight", message.Text("height"));
    const TUpdateBaseline before = qbUpdateBaseline(qbSnapshotRoot(form));
    qbTellScreen(form, static_cast<int>(os), angle, static_cast<int>(width), static_cast<int>(height));
    SendEventReply(request, before, {});
}

void Cookie(TRequestContext& request)
{
    const TCookieWrite written = qbSetCookie(request.Form, request.Message.Text("name"), request.Message.Text("v"));
    if (written == TCookieWrite::Stored) {
        qbSendOk(request);
        return;
    }
    // Refused: the bag stays as it was, and like any event the server cannot
    // act on it gets no answer (the page sees 404); the session goes on.
    static constexpr const char* Reasons[] = {"", "cookie too large", "too many cookies", "property bag full"};
    request.Server.AddTrace(std::string(" -> Cookie refused, ") + Reasons[static_cast<int>(written)]);
}

void Scroll(TRequestContext& request)
{
    TForm* form = request.Form;
    if (!form->OnHelp) {
        qbSendOk(request);
        return;
    }
    const TUpdateBaseline before = qbUpdateBaseline(qbSnapshotRoot(form));
    const std::string text = request.Message.Text("v");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool number = !text.empty() && *end == '\0' && std::isfinite(value);
    bool callHelp = false;
    form->OnHelp(0, number ? qbRoundHalfEven(value) : 0, callHelp);
    SendEventReply(request, before, {});
}

// A key pressed where no control that hears keys has the focus, or any key
// when the form previews them.
void FormKey(TRequestContext& request)
{
    TForm* form = request.Form;
    const TUpdateBaseline before = qbUpdateBaseline(qbSnapshotRoot(form));
    qbKeyEvent(*form, request.Message.Text("e"), request.Message.Text("v"));
    SendEventReply(request, before, {});
}

void ControlEvent(TRequestContext& request)
{
    TForm* form = request.Form;
    const std::string name = request.Message.Text("c");
    TComponent* control = form->FindComponent(name);
    const TUpdateBaseline before = qbUpdateBaseline(qbSnapshotRoot(form));
    if (!control) return;
    const std::string className = control->ClassName();
    const TQBVclLibrary* plugin = qbFindVclExact(className);
    if (!plugin) return;
    const TRunningCode running(control, request.Message.Text("e"));
    // A plug-in without an event export leaves the control as it is; the
    // page still gets whatever else changed.
    if (plugin->GetEvent) qbFreeText(plugin->GetEvent(control, request.Message.Json().c_str()));
    const bool typing = (className == "TEdit" || className == "TMemo") && request.Message.Text("e") == "onchange";
    SendEventReply(request, before, typing ? std::string_view(name) : std::string_view());
}
}  // namespace

std::optional<TPageAnswer> qbPageAnswer(TServerContext& server, TForm* form, const TUpdateBaseline& before,
                                        std::string_view controlName, std::int32_t shunt)
{
    TComponent* root = qbSnapshotRoot(form);
    const std::string update = qbUpdateSince(before, root, controlName);
    const std::string& mode = form->HelpKeyword();
    if (mode.empty() || mode == "normal") {
        std::string script = update + form->HelpFile();
        form->SetHelpFile("");
        return TPageAnswer{TMessageReply::Update, std::move(script), update.empty() ? 0 : qbUpdateNumber(root)};
    }
    if (mode != "create") return std::nullopt;
    TForm* target = qbFindForm(form->Tag());
    if (!target) return std::nullopt;
    form->SetHelpKeyword("normal");
    // The page's window is the same: the form shown in it learns of it as
    // the first form did.
    if (const auto* page = dynamic_cast<const TForm*>(root); page && page != target && !qbTakeOverPage(page, target))
        return std::nullopt;
    return TPageAnswer{TMessageReply::ShowForm, qbWholePage(server, target, shunt)};
}

std::string qbWholePage(TServerContext& server, TForm* form, std::int32_t shunt)
{
    const auto report = [&server](const std::string& text) { server.TellAuthor(text); };
    std::string page = qbFillPlaceholders(qbFormToHtml(form, report, server.Resources->Parts()), *form, shunt,
                                          *server.Resources,
                                          server.PageLanguage, server.SessionTimeout);
    qbKeepPageLines(form);
    return page;
}

void SendEventReply(TRequestContext& request, const TUpdateBaseline& before, std::string_view controlName)
{
    EnsureAlive(request);
    const auto answer = qbPageAnswer(request.Server, request.Form, before, controlName, request.ShuntValue);
    if (answer) SendReply(request, answer->Kind, answer->Payload, answer->Number);
}

void qbEvent(TRequestContext& request)
{
    TServerContext& server = request.Server;
    server.AddTrace(" -> Enter event");
    request.Form = qbFindForm(request.Message.Integer("i"));
    if (!request.Form) {
        server.AddTrace(" -> No Form");
        return qbAnswerGone(request);
    }
    request.FormHandle = request.Form->Handle();
    const TFormHold hold(request.Form);
    server.AddTrace(" -> Get Form");
    request.Form->SetHelpFile("");
    const std::string c = request.Message.Text("c");
    request.EventKind = qbEventKindOf(c);
    // App handlers and component plug-ins run from here on.
    const TRunningCode running(request.Form, c);
    if (c == "_screen") ScreenChange(request);
    else if (c == "_cookie") Cookie(request);
    else if (c == "_scroll") Scroll(request);
    else if (c == "_key") FormKey(request);
    else {
        try {
            ControlEvent(request);
        } catch (const std::exception& e) {
            // Otherwise the page hears nothing; its author is shown why. What
            // the handler changed goes with the next reply.
            if (!server.ShowsAuthorProblems() || request.Connection.Answered()) throw;
            const std::string line = server.ReportFailure("OnGetDocument", e.what());
            SendReply(request, TMessageReply::Update,
                      "this.$message({message:" + qb::ScriptString(line) + ",type:\"error\",showClose:true,duration:0});");
        }
    }
}
