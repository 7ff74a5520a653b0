#include "GetDocument.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include <quibo/Classes.h>

#include "BootstrapPage.h"
#include "CommandLine.h"
#include "Config.h"
#include "DocFiles.h"
#include "Init.h"
#include "PageBuilder.h"
#include "PageTemplate.h"
#include "PathCoding.h"
#include "ResourceLocation.h"
#include "StaticFiles.h"
#include "Status.h"
#include "UiLanguage.h"

void qbRewriteLongNames(std::string& path)
{
    if (path.find("\"mode\":") == std::string::npos) return;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> Names{{
        {"\"mode\":", "\"m\":"},
        {"\"cid\":", "\"i\":"},
        {"\"component\":", "\"c\":"},
        {"\"method\":", "\"t\":"},
        {"\"value\":", "\"v\":"},
        {"\"class\":", "\"s\":"},
    }};
    for (const auto& [from, to] : Names)
        if (const auto pos = path.find(from); pos != std::string::npos) path.replace(pos, from.size(), to);
}

namespace {

// A redir element as text; anything but an array entry with the elements
// needed raises.
std::string RedirElement(const TJson& entry, std::size_t index)
{
    const TJson& element = entry.at(index);
    if (element.is_boolean()) return element.get<bool>() ? "true" : "false";
    return qbJsonAsText(element);
}

void Redirect(TConfig& config, std::string& path)
{
    const TJson& table = config.Redir();
    if (!table.is_array()) throw std::runtime_error("redir is not an array");
    for (const TJson& entry : table) {
        if (!entry.is_array()) throw std::runtime_error("redir entry is not an array");
        if (RedirElement(entry, 0) == path) {
            path = RedirElement(entry, 1);
            return;
        }
    }
}

// The resources every app page loads, as Link headers: the browser fetches
// them while the init round trip runs, and the page written by init finds
// them ready. Same addresses and no crossorigin, or the page's own requests
// would not match. The parts of the UI library a page needs beyond the base
// are known once an app's page was built.
THttpFields PreloadFields(const TServerContext& server, const std::string& address)
{
    const TResourceLocation& resources = *server.Resources;
    const auto remembered = resources.Parts() ? server.PageResources.find(address) : server.PageResources.end();
    // A third prefix comes from config.json; one that cannot stand between
    // the angle brackets of a header gets no preloads rather than a broken
    // header.
    const auto fits = [](const std::string& prefix) {
        return std::none_of(prefix.begin(), prefix.end(),
                            [](unsigned char c) { return c <= ' ' || c == '<' || c == '>' || c == 0x7f; });
    };
    THttpFields fields;
    const auto& page =
        remembered != server.PageResources.end() ? remembered->second : qbPageResources(resources.Parts());
    const std::string locale(qbUiLanguage(server.PageLanguage));
    for (const auto& [name, kind, placeholder, deferred] : page) {
        const std::string& prefix = placeholder == qbRuntimePlaceholder ? resources.LocalPrefix() : resources.Prefix();
        if (!deferred && fits(prefix))
            fields.push_back({"Link", "<" + prefix + "/" + qbFillTemplate(name, {{"locale", locale}}) +
                                          ">; rel=preload; as=" + std::string(kind)});
    }
    return fields;
}

void AnswerBootstrapPage(TRequestContext& request)
{
    const auto shunt = static_cast<std::uint32_t>(request.Server.Shunts.Mint(request.Server.TickCount()));
    std::string page = qbBootstrapPage(request.PathText, request.ParamText, shunt, request.Server.PageLanguage);
    qbFillResourcePrefixes(page, *request.Server.Resources);
    request.Connection.Answer(request.Flags, 200, "text/html", page, PreloadFields(request.Server, request.PathText));
    request.Server.SendToMonitor(page);
}

// For a proxy or an orchestrator: whether this server takes new pages, and
// how many it holds. Never cached, as it changes from one moment to the next.
void AnswerHealth(TRequestContext& request)
{
    const TServerContext& server = request.Server;
    TJson health = TJson::object();
    health["node"] = server.Shunts.Node() ? TJson(*server.Shunts.Node()) : TJson();
    health["sessions"] = qbSessionCount();
    health["draining"] = server.Draining;
    health["uptime"] = static_cast<std::int64_t>(std::floor(server.ElapsedSeconds()));
    request.Connection.Answer(request.Flags, server.Draining ? 503 : 200, "application/json", qbJsonText(health),
                              {{"Cache-Control", "no-store"}});
}

// A new page while the server drains: the header tells the bootstrap page to
// ask again without its number, which lets the proxy pick another server.
void RefuseInit(TRequestContext& request)
{
    request.Connection.Answer(request.Flags, 503, "text/plain", "This server is shutting down; ask another.",
                              {{"X-Quibo-Session", "draining"}, {"Cache-Control", "no-store"}});
}

void RouteMessage(TRequestContext& request, const TMessageBranches& branches)
{
    request.Server.AddTrace(" -> is {}");
    request.Message = TClientMessage::Parse(request.PathText);
    request.Server.AddTrace(" -> Get Json");
    const std::string m = request.Message.Text("m");
    if (m == "init" && request.Server.Draining) {
        RefuseInit(request);
        return;
    }
    const TMessageBranch* branch = m == "init"          ? &branches.Init
                                   : m == "heart"       ? &branches.Heart
                                   : m == "event"       ? &branches.Event
                                   : m == "interaction" ? &branches.Interaction
                                                        : nullptr;
    const auto started = std::chrono::steady_clock::now();
    // A branch whose app code failed was handled all the same, and counts.
    const auto count = [&] {
        TServerMetrics* metrics = request.Server.Metrics;
        if (!metrics) return;
        metrics->Replied(request.Connection.Answered() ? request.Reply : TMessageReply::None);
        if (branch == &branches.Event && request.FormHandle)
            metrics->EventHandled(request.FormHandle, request.EventKind, std::chrono::steady_clock::now() - started);
        if (request.Server.NoteRequests) {
            const std::string_view app =
                metrics->AppOf(request.FormHandle ? request.FormHandle : request.Message.Integer("i"));
            request.Connection.LogNote = app.empty() ? m : std::string(app) + " " + m;
        }
    };
    try {
        if (branch && *branch) (*branch)(request);
    } catch (...) {
        count();
        throw;
    }
    count();
}

// Only for the peers the setting allows; with no valid setting, for nobody.
// A trusted proxy forwards anyone, so through it the client it names must
// be allowed itself.
void AnswerMetrics(TRequestContext& request)
{
    const TServerContext& server = request.Server;
    if (!server.Metrics || !server.MetricsPeers) {
        request.Connection.AnswerPage(request.Flags, 404);
        return;
    }
    if (!server.MetricsPeers->Contains(request.ClientAddress())) {
        request.Connection.AnswerPage(request.Flags, 403);
        return;
    }
    const std::size_t open = server.OpenConnections ? server.OpenConnections() : 0;
    request.Connection.Answer(request.Flags, 200, "text/plain; version=0.0.4; charset=utf-8",
                              server.Metrics->Text(open), {{"Cache-Control", "no-store"}});
}

// The path text of a request without its leading "/".
std::string PathText(std::string_view path)
{
    std::string text = qbDecodePath(path);
    if (!text.empty()) text.erase(0, 1);
    return text;
}

// The address of joined UI library parts below the server's own dist/, as
// pages name it (under the versioned prefix) or plain: the joined name, and
// whether the address is versioned.
std::optional<std::pair<std::string_view, bool>> UiJoinName(std::string_view text, const TResourceLocation& resources)
{
    for (const bool versioned : {true, false}) {
        const std::string folder = (versioned ? resources.LocalPrefix() : std::string("dist")) + "/" +
                                   std::string(qbUiJoinFolder);
        if (text.starts_with(folder)) return std::pair{text.substr(folder.size()), versioned};
    }
    return std::nullopt;
}

// Joined parts come from what the server read of dist/ui/ at start; under
// the versioned prefix browsers keep them for good, as the files beside.
bool AnswerUiJoin(TRequestContext& request, std::string_view text)
{
    const TResourceLocation& resources = *request.Server.Resources;
    const auto name = resources.LocalParts() ? UiJoinName(text, resources) : std::nullopt;
    if (!name) return false;
    const auto joined = resources.LocalParts()->Joined(name->first);
    if (!joined) {
        request.Connection.AnswerPage(request.Flags, 404);
        return true;
    }
    THttpFields fields;
    if (name->second) fields.push_back({"Cache-Control", qbKeptForGood});
    request.Connection.Answer(request.Flags, 200, ContentTypeOf(std::string(name->first)), *joined, std::move(fields));
    request.Connection.AllowCompression();
    return true;
}

bool IsMessageText(std::string_view text)
{
    return !text.empty() && text.front() == '{' && text.back() == '}';
}

bool NamesPage(const std::string& text)
{
    return LowerCase(qbWithDefaultExtension(text)).find(".qb") != std::string::npos;
}

void Route(TRequestContext& request, const TMessageBranches& branches)
{
    TServerContext& server = request.Server;
    server.AddTrace(" -> Enter OnGetDocument");
    if (request.Connection.Path == qbHealthPath) {
        AnswerHealth(request);
        return;
    }
    if (request.Connection.Path == qbMetricsPath) {
        AnswerMetrics(request);
        return;
    }
    if (request.Flags == THttpGetFlag::hg401) {
        server.AddTrace(" -> Exit with hg401");
        return;
    }
    server.AddTrace(" -> Get ClientCnx");
    std::string& path = request.PathText;
    path = PathText(request.Connection.Path);
    if (server.Tracing()) server.AddTrace(" -> Get sPath : " + path);

    if (AnswerUiJoin(request, path)) return;
    // The file the listener would send for this path, as it looked it up. A
    // folder is no file here; the listener never sends its default document
    // unless that is a static file itself.
    const TDocLookup& document = request.Connection.Document();
    if (document.Verdict == TDocVerdict::Found && !document.Folder && !qbStaticFileAllowed(document.Relative)) {
        request.Connection.AnswerPage(request.Flags, 404);
        return;
    }
    request.ParamText = qbEscape(request.Connection.Params);
    if (server.Tracing()) server.AddTrace(" -> " + path + ", Params : " + request.ParamText);

    qbRewriteLongNames(path);
    Redirect(*server.Config, path);
    if (path.empty()) path = "default.qb";

    request.ShuntValue = server.Shunts.ForPage(qbShuntValue(request.Connection.RequestFields), server.TickCount());
    server.AddTrace(" -> Get iShunt");

    if (IsMessageText(path)) {
        // A HEAD asks what an answer would be without taking it, and a
        // message acts on a form: left unanswered, as a message nobody takes.
        if (request.Connection.Method == "HEAD") return;
        RouteMessage(request, branches);
        return;
    }
    if (NamesPage(path)) {
        path = qbWithDefaultExtension(path);
        AnswerBootstrapPage(request);
    }
}
}  // namespace

bool qbIsMessagePath(std::string_view path)
{
    return IsMessageText(PathText(path));
}

std::vector<std::string> qbRedirectedTexts(const TJson& config)
{
    std::vector<std::string> texts;
    const auto table = config.find("redir");
    if (table == config.end() || !table->is_array()) return texts;
    for (const TJson& entry : *table) {
        try {
            texts.push_back(RedirElement(entry, 0));
        } catch (const std::exception&) {
            // The routing fails on this entry; it redirects nothing.
        }
    }
    return texts;
}

bool qbLeftToListener(std::string_view path, const std::vector<std::string>& redirected)
{
    std::string text = PathText(path);
    qbRewriteLongNames(text);
    if (std::find(redirected.begin(), redirected.end(), text) != redirected.end()) return false;
    // Joined UI library parts are no file: the routing answers them.
    if (text.find("/" + std::string(qbUiJoinFolder)) != std::string::npos) return false;
    return !text.empty() && !IsMessageText(text) && !NamesPage(text);
}

std::int32_t qbShuntValue(const THttpFields& fields)
{
    const auto value = qbHeaderValue(fields, "shuntflag");
    return value ? qbParseDecimal(std::string(*value)).value_or(0) : 0;
}

std::string qbWithDefaultExtension(const std::string& pathText)
{
    const auto dot = pathText.rfind('.');
    const bool hasExtension = dot != std::string::npos && pathText.find_first_of("\\:", dot) == std::string::npos;
    return hasExtension ? pathText : pathText + ".qb";
}

void HttpServerGetDocument(TServerContext& server, const TMessageBranches& branches, THttpConnection& client,
                           THttpGetFlag& flags)
{
    TRequestContext request{server, client, flags};
    try {
        Route(request, branches);
    } catch (const std::exception& e) {
        server.ReportFailure("OnGetDocument", e.what());
    } catch (...) {
        server.ReportFailure("OnGetDocument", "unknown exception");
    }
}
