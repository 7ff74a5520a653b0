/*
 * Builds a form's snapshot by walking its owned components depth first: the form's geometry lines,
 * then each plug-in's update lines, recursing into owned forms. Two snapshots are diffed by
 * position through TUpdateWriter, which leaves out lines that set the typed-in control's text.
 */
#include "Snapshot.h"

#include <quibo/Controls.h>

#include "ComponentRegistry.h"
#include "JsonUtil.h"
#include "PluginText.h"

namespace {
// Snapshots are compared index by index, so the walk must visit components in the same ownership
// order every time.
void AddSnapshot(TComponent* root, TSnapshot& lines)
{
    qbAddGeometryLines(root, lines);
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* component = root->Components(i);
        const std::string className = component->ClassName();
        const TQBVclLibrary* plugin = qbFindVclExact(className);
        // A plug-in without update lines contributes none.
        if (plugin && plugin->GetMethod) {
            const TPluginText text(plugin->GetMethod(component));
            for (auto& line : qbFragmentLines(qbTextOf(text))) lines.push_back(std::move(line));
        }
        if (qbIsFormClass(*component)) AddSnapshot(component, lines);
    }
}
}  // namespace

void qbAddGeometryLines(TComponent* root, TSnapshot& lines)
{
    const std::string& name = root->Name();
    const auto* control = dynamic_cast<const TControl*>(root);
    const int top = control ? control->Top() : 0, width = control ? control->Width() : 0,
              height = control ? control->Height() : 0;
    // For example, name "Form1" with top 10 gives this.Form1__top="10px";
    lines.push_back("this." + name + "__top=\"" + std::to_string(top) + "px\";");
    lines.push_back("this." + name + "__wid=\"" + qbFormExtent(root, true, width) + "\";");
    lines.push_back("this." + name + "__hei=\"" + qbFormExtent(root, false, height) + "\";");
}

std::string qbFormExtent(const TComponent* form, bool width, int pixels)
{
    // Only a TControl whose Align fills that extent gives "auto"; anything else uses pixels.
    if (const auto* control = dynamic_cast<const TControl*>(form))
        if (width ? FillsWidth(control->Align()) : FillsHeight(control->Align())) return "auto";
    return std::to_string(pixels) + "px";
}

TSnapshot qbFormToSnapshot(TComponent* root)
{
    TSnapshot lines;
    AddSnapshot(root, lines);
    return lines;
}

// An empty controlName leaves FTyped empty, and Changed then filters nothing.
TUpdateWriter::TUpdateWriter(std::string_view controlName)
    : FTyped(controlName.empty() ? std::string() : "this." + std::string(controlName) + "__txt=")
{
}

void TUpdateWriter::Changed(const std::string& after)
{
    // A changed line that contains, say, this.Edit1__txt= anywhere is dropped, so the update does
    // not overwrite what is being typed.
    if (!FTyped.empty() && after.find(FTyped) != std::string::npos) return;
    FText += after;
}

std::string qbSnapshotToUpdate(const TSnapshot& before, const TSnapshot& after, std::string_view controlName)
{
    TUpdateWriter writer(controlName);
    // Lines past the end of the shorter snapshot are never sent.
    const std::size_t n = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < n; ++i) writer.Compare(before[i], after[i]);
    return writer.TakeText();
}
