#include "Init.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include <quibo/Forms.h>
#include <quibo/RunningCode.h>
#include <quibo/TextCoding.h>
#include <quibo/Utf16.h>

#include "AppRegistry.h"
#include "PageBuilder.h"
#include "PageTemplate.h"
#include "PropertyBag.h"
#include "Reply.h"
#include "ResourceLocation.h"
#include "SafeFile.h"
#include "ScreenFacts.h"
#include "Status.h"
#include "TraceLog.h"
#include "UiLanguage.h"
#include "UpdateTracker.h"

namespace {
// The trace's copy of the last page is whole or absent, like every file the
// server writes; it is no record worth a flush on the core thread, and a
// failure to write it never fails the page.
void WriteTraceCopy(const std::filesystem::path& file, const std::string& page)
{
    try {
        TStagedFile staged(file.parent_path(), 0644);
        staged.Write(page);
        staged.Close(false);
        staged.Replace(file);
    } catch (const std::exception&) {
    }
}

TJson InitParameters(const TRequestContext& request, const std::string& appName)
{
    const TClientMessage& message = request.Message;
    TJson params = TJson::object();
    params["m"] = "init";
    // Decoded as the bag's copy is: the inverse of the bootstrap page's own
    // escaping, so "%uXXXX" and "%E9" arrive as the characters they stand for.
    params["params"] = qbUnescape(message.Text("params"));
    params["class"] = appName;
    params["ip"] = request.ClientAddress();
    for (const std::string_view name : qbScreenFacts) params[std::string(name)] = message.Value(name);
    params["shuntflag"] = request.ShuntValue;
    return params;
}

// screenwidth × devicepixelratio as received; empty when a factor is no number.
std::string TrueSize(const TClientMessage& message, const char* size)
{
    const TJson a = message.Value(size), b = message.Value("devicepixelratio");
    if (!a.is_number() || !b.is_number()) return {};
    return qbNumberText(a.get<double>() * b.get<double>());
}

// App code may free the form it is handed; nothing touches it afterwards.
void EnsureAlive(const TForm* form, std::int64_t handle)
{
    if (Screen->FindForm(handle) != form) throw std::runtime_error("the form went away during init");
}

// Which build of the app serves the page, so a rebuilt app can be told from
// the one before it.
std::string BuildLine(const std::string& appName, const TAppEntry& app)
{
    const std::time_t written = static_cast<std::time_t>(app.Stamp.Seconds);
    std::tm local{};
    char time[32] = "unknown";
    if (app.Stamp.Seconds && localtime_r(&written, &local)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
    return "App " + appName + " build " + std::to_string(app.Build) + " (file of " + time + ") serves the page.";
}

// For the bootstrap page of the app's next page, which preloads it: only
// where the UI library comes in parts, since elsewhere every page loads
// the same.
void RememberPageResources(TServerContext& server, const std::string& address, TForm& form)
{
    const TUiLibrary* parts = server.Resources->Parts();
    if (!parts) return;
    if (server.PageResources.size() >= TServerContext::MaxPageResources) server.PageResources.clear();
    server.PageResources[address] = qbFormResources(form, parts);
}

void BuildSession(TRequestContext& request, const TAppEntry& app, const TJson& params, std::string& page)
{
    TServerContext& server = request.Server;
    const TClientMessage& message = request.Message;
    server.AddTrace("0 Assigned fLoad.");
    const std::string paramsText = qbJsonText(params);
    TForm* form = nullptr;
    {
        // A null form is the app's fault too: named as the code that failed.
        const TRunningCode running("app " + qbJsonAsText(params.at("class")) + ", qbLoad");
        form = app.Load(paramsText.c_str(), server.Connection, Application, Screen);
        if (!form) throw std::runtime_error("qbLoad returned no form (return the app's form from it)");
    }
    const auto handle = form->Handle();
    request.FormHandle = handle;
    const TFormHold hold(form);
    EnsureAlive(form, handle);
    form->SetHint(qbMergeProps(form->Hint(), paramsText));
    // The bag now names the app; its handlers and the page build run from here on.
    const TRunningCode running(form, "init");
    server.AddTrace("1 fLoad Form Success.");
    qbSetProp(form, "DllHandle", std::to_string(app.Inst));
    server.AddTrace("2 qbSetProp Success.");
    TPropValues facts = qbScreenFactValues(message);
    facts.emplace_back("params", qbUnescape(message.Text("params")));
    facts.emplace_back("shuntflag", std::to_string(request.ShuntValue));
    facts.emplace_back("truewidth", TrueSize(message, "screenwidth"));
    facts.emplace_back("trueheight", TrueSize(message, "screenheight"));
    qbSetProps(form, facts);
    server.AddTrace("3 qbSetProp Success.");
    form->SetParentWindow(server.FormsParkingWindow);
    server.AddTrace("4 Hide Form Success.");
    // A deadline before the session mark: app code that pumps the loop from
    // here on must not find the form swept.
    form->SetSnapBuffer(server.SessionDeadline());
    form->SetScreenSnap(true);
    // Counted under the app's own name: a page's spelling of it would give
    // one count per letter case.
    if (server.Metrics) server.Metrics->SessionCreated(handle, app.Name);
    const auto os = message.Integer("os");
    const auto screenWidth = message.Integer("screenwidth");
    const auto screenHeight = message.Integer("screenheight");
    const std::string orientation = message.Text("orientation");
    server.AddTrace("5 qbSetProp Success.");
    form->Show();
    EnsureAlive(form, handle);
    server.AddTrace("6 oForm.Showed .");
    const int angle = qbOrientationAngle(orientation);
    qbTellScreen(form, static_cast<int>(os), angle, static_cast<int>(screenWidth), static_cast<int>(screenHeight));
    EnsureAlive(form, handle);
    form->SetSnapBuffer(server.SessionDeadline());
    server.AddTrace("7 Before qbFormToHtml.");
    std::string built =
        qbFormToHtml(form, [&server](const std::string& text) { server.TellAuthor(text); }, server.Resources->Parts());
    if (!built.empty()) page = std::move(built);
    RememberPageResources(server, request.Message.Text("url"), *form);
    // What the page shows from now on: its updates are numbered from here.
    qbKeepPageLines(form);
    server.AddTrace("8 After qbFormToHtml.");
    page = qbFillPlaceholders(std::move(page), *form, request.ShuntValue, *server.Resources, server.PageLanguage,
                              server.SessionTimeout);
    if (server.Tracing()) WriteTraceCopy(server.OwnFile("_qbtemp.html"), page);
}
}  // namespace

int qbOrientationAngle(std::string_view text)
{
    return static_cast<int>(ParseWholeNumber(text, INT_MIN, INT_MAX).value_or(0));
}

std::uint32_t qbHeartbeatInterval(std::uint32_t sessionTimeout)
{
    const std::uint32_t seconds = std::max(sessionTimeout > 10 ? sessionTimeout - 10 : 0, sessionTimeout / 2);
    return seconds * 1000;
}

void qbFillResourcePrefixes(std::string& page, const TResourceLocation& resources)
{
    page = qbFillTemplate(page, {{"resource", resources.Prefix()}, {"runtime", resources.LocalPrefix()}});
}

std::string qbFillPlaceholders(std::string page, const TForm& form, std::int32_t shunt, const TResourceLocation& resources,
                               const std::string& lang, std::uint32_t sessionTimeout)
{
    // The caption lands in the page's markup (its title): as text, never as
    // tags. Placeholders a caption holds are filled too, so such a caption
    // goes in first.
    const std::string caption = HtmlEscape(form.Caption());
    const bool nested = caption.find("[!") != std::string::npos;
    if (nested) page = qbFillTemplate(page, {{"caption", caption}});
    const std::string heartbeat = std::to_string(qbHeartbeatInterval(sessionTimeout));
    const std::string handle = std::to_string(form.Handle()), shuntText = std::to_string(shunt);
    const std::string locale(qbUiLanguage(lang));
    // After that first pass, "[!caption!]" is only what the caption held,
    // and stays.
    return qbFillTemplate(page, {{"caption", nested ? std::string_view("[!caption!]") : std::string_view(caption)},
                                 {"lang", lang},
                                 {"locale", locale},
                                 {"heartbeat", heartbeat},
                                 {"classname", form.ClassName()},
                                 {"handle", handle},
                                 {"shuntflag", shuntText},
                                 {"resource", resources.Prefix()},
                                 {"runtime", resources.LocalPrefix()}});
}

namespace {
// What a page brings into its form's bag at init: the init parameters,
// the screen facts among them.
std::size_t PageBagBytes(const TJson& params)
{
    return qbJsonText(params).size();
}
}  // namespace

std::string qbNotExistPageTelling(std::string_view problem)
{
    std::string page = qbNotExistPage;
    page.insert(page.rfind("</body>"), "<p style=\"text-align:center;font-family:monospace;color:#909399\">" +
                                           HtmlEscape(problem) + "</p>");
    return page;
}

void qbInit(TRequestContext& request)
{
    TServerContext& server = request.Server;
    server.AddTrace(" -> Enter Init");
    const std::string url = request.Message.Text("url");
    const auto units = Utf8ToUtf16(url);
    const std::string appName = units.size() > 3 ? Utf16ToUtf8(units.substr(0, units.size() - 3)) : std::string();
    const TJson params = InitParameters(request, appName);
    // Every later event of the session reads the bag, so a page may bring
    // no more into it than cookies may fill; refused before any app code runs.
    if (PageBagBytes(params) > qbMaxBagBytes) {
        server.AddTrace(" -> Init refused, the page's parameters are too large");
        request.Connection.Answer(request.Flags, 414, "text/plain", "This page's parameters are too large for a session.",
                                  {{"Cache-Control", "no-store"}});
        return;
    }
    server.AddTrace("Load Apps dll.");
    const TAppEntry app = qbFindOrRegisterApp(server.AppsFolder, appName);
    if (!app.Note.empty()) server.AddTrace(app.Note);
    std::string page = qbNotExistPage;
    if (app.Usable()) {
        // Only development mode ever serves an app from more than one build.
        if (AppRegistry.Development() && server.Tracing()) server.AddTrace(BuildLine(appName, app));
        // On failure the page as it stands: the not-exist page unless the
        // build had finished.
        std::string failure;
        try {
            BuildSession(request, app, params, page);
        } catch (const std::exception& e) {
            failure = server.ReportFailure("Init", e.what());
        } catch (...) {
            failure = server.ReportFailure("Init", "unknown exception");
        }
        if (!failure.empty() && page == qbNotExistPage && server.ShowsAuthorProblems()) page = qbNotExistPageTelling(failure);
    } else {
        // The registry logged it when it first met the name; the trace of
        // an init that finds no app ends here.
        if (server.ShowsAuthorProblems())
            page = qbNotExistPageTelling(app.Problem.empty() ? "no app can be named \"" + appName +
                                                                   "\" (a path inside the apps folder, without . or .. parts)"
                                                             : app.Problem);
    }
    SendReply(request, TMessageReply::Html, page);
}
