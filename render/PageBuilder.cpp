#include "PageBuilder.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include <quibo/ExtCtrls.h>
#include <quibo/Page.h>

#include "ComponentRegistry.h"
#include "ControlRules.h"
#include "ControlWalk.h"
#include "KeyEvents.h"
#include "PropertyBag.h"
#include "Snapshot.h"
#include "UiLanguage.h"

namespace {
// Fixed entries are laid out once per process and copied whole per page.
TPageSection Lines(std::initializer_list<std::string_view> entries)
{
    TPageSection block;
    for (auto entry : entries) block.Add(entry);
    return block;
}

// One entry of several lines, each followed by a bare CR.
TPageSection Template(std::initializer_list<std::string_view> lines)
{
    std::string entry;
    for (auto line : lines) {
        entry.append(line);
        entry += '\r';
    }
    TPageSection block;
    block.Add(entry);
    return block;
}

const TPageSection& HeadTemplate()
{
    static const TPageSection block = Template({
        "<!DOCTYPE html>",
        "<html lang=\"[!lang!]\">",
        "",
        "<head>",
        "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
        "<meta http-equiv=\"X-UA-Compatible\" content=\"ie=edge\">",
        "<title>[!caption!]</title>",
        "</head>",
    });
    return block;
}

void AddIncludes(const std::vector<TPageResource>& resources, TPageSection& section)
{
    std::string entry;
    for (const auto& [name, kind, placeholder, deferred] : resources) {
        const std::string address = std::string(placeholder) + "/" + name;
        if (kind == "style")
            entry.append("<link rel=\"stylesheet\" type=\"text/css\" href=\"" + address + "\" />\r");
        else
            entry.append("<script src=\"" + address + "\" type=\"text/javascript\"" + (deferred ? " async" : "") +
                         "></script>\r");
    }
    section.Add(entry);
}

// The UI library parts a page shows, from every plug-in that draws it;
// nothing when one of them does not say.
std::optional<std::set<std::string>> UiParts(TForm& form)
{
    std::set<const TQBVclLibrary*> plugins;
    for (int i = 0; i < form.ControlCount(); ++i) qbCollectPlugins(form.Controls(i), plugins);
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (const TQBVclLibrary* plugin = qbFindVclExact(form.Components(i)->ClassName())) plugins.insert(plugin);
    std::set<std::string> parts;
    for (const TQBVclLibrary* plugin : plugins) {
        if (!plugin->UiParts) return std::nullopt;
        parts.insert(plugin->UiParts->begin(), plugin->UiParts->end());
    }
    return parts;
}

// Closes the app div and opens the script up to the data object. The page
// runtime's mixin brings the dialogs, their state and the methods every
// page has. No line is indented: every blank goes over the wire.
const TPageSection& ScriptStart()
{
    static const TPageSection block = Lines({
        "</div>",
        "<script>",
        "new Vue({",
        "mixins: [qbpage],",
        "el: '#app',",
        "data: function () {",
        "return {",
    });
    return block;
}

const TPageSection& DataEnd()
{
    static const TPageSection block = Lines({
        "clientid:[!handle!],",
        "shuntflag:[!shuntflag!]",
        "}",
        "},",
    });
    return block;
}

const TPageSection& MountedStart()
{
    static const TPageSection block = Lines({
        "mounted() {",
        "let me=this;",
    });
    return block;
}

const TPageSection& PageEnd()
{
    static const TPageSection block = Lines({
        "}",
        "});",
        "</script>",
        "</body>",
        "</html>",
    });
    return block;
}

// Extras: per plug-in in registry order, called once with the first owned
// component of its class.
void AddExtras(TForm& form, TPageSection& extras)
{
    std::unordered_map<std::string, TComponent*> firstOfFile;
    bool wanted = false;
    for (const auto& record : VclRegistry) wanted = wanted || record.GetExtra;
    if (!wanted) return;
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* component = form.Components(i);
        firstOfFile.try_emplace(qbPluginFileName(component->ClassName()), component);
    }
    for (const auto& record : VclRegistry) {
        if (!record.GetExtra) continue;
        const auto found = firstOfFile.find(record.FileName);
        if (found == firstOfFile.end()) continue;
        qbAddPluginLines(record.GetExtra, found->second, extras, qbExtraIndent);
    }
}

// An enabled timer runs in the page from now on, and no longer here; its
// ticks go out as the TTimer plug-in's do, to the page's form.
void MoveTimer(TTimer& timer, TPageSection& mounted)
{
    if (!timer.Enabled()) {
        timer.SetDesignInfo(0);
        return;
    }
    mounted.AddJoined("this.qbtimer(", qb::ScriptString(timer.Name()), ",", std::to_string(timer.Interval()),
                      timer.Interval() > 0 ? ",true" : ",false", ");");
    qbMoveTimerToPage(timer);
}

std::string BuildPage(TForm& form, const TUiLibrary* library)
{
    TPageSection body, extras, data, mounted;
    const std::string& name = form.Name();
    const bool transparent = form.TransparentColor();

    body.AddEntries(HeadTemplate());
    AddExtras(form, extras);
    const TJson bag = qbGetProps(&form);

    body.AddJoined("<body style=\"background-color:", ColorToHtml(transparent ? form.TransparentColorValue() : form.Color()),
                   "\">");
    AddIncludes(qbFormResources(form, library), body);
    body.AddEntries(extras);
    if (const TJson* head = qbJsonMember(bag, "head"); head && head->is_array())
        for (const auto& line : *head) body.Add(qbJsonAsText(line));
    body.AddJoined("<div id=\"app\" style=\"position:absolute;",
                   form.VertScrollBar().Visible() ? "overflow-x:hidden;overflow-y:auto;" : "overflow:hidden;",
                   transparent ? "left:0;right:0;bottom:0;margin: 0 auto;background-color:"
                               : "left:0;top:0;right:0;bottom:0;margin: 0 auto;background-color:",
                   ColorToHtml(form.Color()), "\"",
                   transparent ? std::string(" :style=\"{top:") + name + "__top,width:" : std::string(" :style=\"{width:"),
                   name, "__wid,height:", name, "__hei}\"", " >");

    data.AddEntries(ScriptStart());
    std::string height = qbGetProp(&form, "height");
    height = height.empty() ? qbFormExtent(&form, false, form.ClientHeight()) : height + "px";
    data.AddJoined(name, "__top:\"", std::to_string(form.Top()), "px\",");
    data.AddJoined(name, "__wid:\"", qbFormExtent(&form, true, form.ClientWidth()), "\",");
    data.AddJoined(name, "__hei:\"", height, "\",");

    mounted.AddEntries(MountedStart());

    for (int i = 0; i < form.ControlCount(); ++i) qbControlToHtml(form.Controls(i), body, data, mounted);

    // Exact class names: subclasses of either are passed over.
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* component = form.Components(i);
        const std::string className = component->ClassName();
        if (className == "TMainMenu") {
            qbMenuToHtml(component, body, data, mounted);
        } else if (className == "TTimer") {
            if (auto* timer = dynamic_cast<TTimer*>(component)) MoveTimer(*timer, mounted);
        }
    }

    data.AddEntries(DataEnd());
    // What follows goes in with one allocation, not a doubling per section.
    body.Reserve(body.Text().size() + data.Text().size() + mounted.Text().size() + 256);
    body.AddEntries(data);
    // The heartbeat, and the listeners for the hooks the form has.
    const std::string keys = qbKeyEvents(form);
    mounted.AddJoined("this.qbstart({heartbeat:[!heartbeat!]", form.OnHelp ? ",scroll:true" : "",
                      qbHearsScreen(form) ? ",screen:true" : "", keys.empty() ? "" : ",keys:'" + keys + "'",
                      form.KeyPreview() ? ",preview:true" : "", "});");
    body.AddEntries(mounted);
    body.AddEntries(PageEnd());
    return body.TakeText();
}
}  // namespace

bool qbIsLanguageTag(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t end = std::min(text.find('-', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.size() < (first ? 2u : 1u) || part.size() > 8) return false;
        for (char c : part)
            if (!letter(c) && (first || !digit(c))) return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

std::vector<TPageResource> qbPageResources(const TUiLibrary* library, const TUiFiles& extras)
{
    // Style sheets before the scripts that hold the page up, the runtime's
    // after the library's, which it adjusts.
    std::vector<TPageResource> resources{{"vue.js", "script", qbResourcePlaceholder}};
    const auto add = [&resources](std::string name, std::string_view kind, std::string_view placeholder) {
        resources.push_back({std::move(name), kind, placeholder});
    };
    add(library ? library->Base().Style : "theme-chalk/index.css", "style", qbResourcePlaceholder);
    if (!extras.Style.empty()) add(extras.Style, "style", qbResourcePlaceholder);
    add("quibo.css", "style", qbRuntimePlaceholder);
    add(library ? library->Base().Script : "index.js", "script", qbResourcePlaceholder);
    if (!extras.Script.empty()) add(extras.Script, "script", qbResourcePlaceholder);
    // The page's texts in its language, for the library and the runtime.
    add("locale/" + std::string(qbLocalePlaceholder) + ".js", "script", qbRuntimePlaceholder);
    add("quibo.js", "script", qbRuntimePlaceholder);
    resources.push_back({"axios.min.js", "script", qbResourcePlaceholder, true});
    return resources;
}

std::vector<TPageResource> qbFormResources(TForm& form, const TUiLibrary* library)
{
    if (library) {
        if (const auto parts = UiParts(form))
            if (const auto extras = library->Extras(*parts)) return qbPageResources(library, *extras);
    }
    return qbPageResources();
}

std::string qbFormToHtml(TForm* form, const TNameReport& report, const TUiLibrary* library) noexcept
{
    if (!form) return {};
    try {
        qbNameControls(*form, report);
        return BuildPage(*form, library);
    } catch (...) {
        return {};
    }
}
