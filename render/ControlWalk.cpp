/*
 * Walks a form's controls depth first, calls each one's plug-in exports and places the returned
 * JSON lines into body, data and mounted sections that are passed down the whole walk.
 * qbAddJsonLines tries a string-only line reader before a full parse. qbIsWinControlKind decides
 * by ancestor names whose children are drawn, and qbCollectPlugins follows the same rules to
 * gather plug-ins. Menus are matched by exact class name.
 */
#include "ControlWalk.h"

#include <stdexcept>

#include "ComponentRegistry.h"
#include "JsonUtil.h"
#include "PluginText.h"

void qbAddPluginLines(PqbFragment export_, TComponent* component, TPageSection& section, std::size_t indent)
{
    if (!export_) return;
    const TPluginText text(export_(component));
    qbAddJsonLines(qbTextOf(text), section, indent);
}

namespace {
// Hands each string element to the section as the reader finds it, with the fragment's indent.
class TSectionSink final : public TStringLineSink {
public:
    TSectionSink(TPageSection& section, std::size_t indent) : FSection(section), FIndent(indent) {}
    void Line(std::string_view line) override { FSection.AddIndented(FIndent, line); }

private:
    TPageSection& FSection;
    std::size_t FIndent;
};
}  // namespace

void qbAddJsonLines(std::string_view fragment, TPageSection& section, std::size_t indent)
{
    // Plain string lines go straight in; anything else is taken back and
    // read whole before anything is added, so a bad fragment adds nothing.
    const TPageSection::TMark mark = section.Mark();
    TSectionSink sink(section, indent);
    if (qbReadStringLines(fragment, sink)) return;
    section.Rewind(mark);
    for (const auto& line : qbFragmentLinesByDom(fragment)) section.AddIndented(indent, line);
}

bool qbIsWinControlKind(const TObject* control)
{
    // A TButton whose parents are TButtonControl, then TWinControl, gives true; the walk stops
    // with false at TControl or TGraphicControl, and at the root without a match.
    for (const TClassInfo* info = control->ClassParent(); info; info = info->Parent) {
        const std::string_view name = info->Name;
        if (name == "TWinControl") return true;
        if (name == "TControl" || name == "TGraphicControl") return false;
    }
    return false;
}

void qbControlToHtml(TControl* control, TPageSection& body, TPageSection& data, TPageSection& mounted)
{
    const TQBVclLibrary* plugin = qbFindVclForRender(*control);
    if (!plugin) return;
    qbAddPluginLines(plugin->GetHead, control, body, qbBodyIndent);
    // The name test decides whether children are drawn; the cast still guards the access to
    // ControlCount.
    if (qbIsWinControlKind(control)) {
        if (auto* container = dynamic_cast<TWinControl*>(control)) {
            // A failing child costs its later siblings, not the container.
            try {
                for (int i = 0; i < container->ControlCount(); ++i)
                    qbControlToHtml(container->Controls(i), body, data, mounted);
            } catch (...) {
            }
        }
    }
    // Tail lines follow the children, so a container's closing markup wraps what they added; a
    // child's data and mounted lines come before its parent's.
    qbAddPluginLines(plugin->GetTail, control, body, qbBodyIndent);
    qbAddPluginLines(plugin->GetData, control, data, qbDataIndent);
    qbAddPluginLines(plugin->GetMount, control, mounted, qbMountIndent);
}

void qbCollectPlugins(TControl* control, std::set<const TQBVclLibrary*>& plugins)
{
    const TQBVclLibrary* plugin = qbFindVclForRender(*control);
    if (!plugin) return;
    plugins.insert(plugin);
    // Same stopping rule as the render, so the set holds the plug-ins of the controls that are
    // drawn.
    if (!qbIsWinControlKind(control)) return;
    if (auto* container = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < container->ControlCount(); ++i) qbCollectPlugins(container->Controls(i), plugins);
}

void qbMenuToHtml(TComponent* menu, TPageSection& body, TPageSection& data, TPageSection& mounted)
{
    const TQBVclLibrary* plugin = qbFindVclExact(menu->ClassName());
    if (!plugin) return;
    qbAddPluginLines(plugin->GetHead, menu, body, qbBodyIndent);
    // A menu's children are drawn without the name test and without the catch, so an error in one
    // leaves this call.
    if (auto* container = dynamic_cast<TWinControl*>(menu))
        for (int i = 0; i < container->ControlCount(); ++i)
            qbControlToHtml(container->Controls(i), body, data, mounted);
    qbAddPluginLines(plugin->GetTail, menu, body, qbBodyIndent);
    qbAddPluginLines(plugin->GetData, menu, data, qbDataIndent);
}
