#include "Snapshot.h"

#include <quibo/Controls.h>

#include "ComponentRegistry.h"
#include "JsonUtil.h"
#include "PluginText.h"

namespace {
void AddSnapshot(TComponent* root, TSnapshot& lines)
{
    const std::string& name = root->Name();
    const auto* control = dynamic_cast<const TControl*>(root);
    const int top = control ? control->Top() : 0, width = control ? control->Width() : 0,
              height = control ? control->Height() : 0;
    lines.push_back("this." + name + "__top=\"" + std::to_string(top) + "px\";");
    lines.push_back("this." + name + "__wid=\"" + std::to_string(width) + "px\";");
    lines.push_back("this." + name + "__hei=\"" + std::to_string(height) + "px\";");
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* component = root->Components(i);
        const std::string className = component->ClassName();
        const TQBVclDLL* plugin = qbFindVclExact(className);
        // A plug-in without update lines contributes none.
        if (plugin && plugin->GetMethod) {
            const TPluginText text(plugin->GetMethod(component));
            for (auto& line : qbFragmentLines(qbTextOf(text))) lines.push_back(std::move(line));
        }
        if (LowerCase(className.substr(0, 5)) == "tform") AddSnapshot(component, lines);
    }
}
}  // namespace

TSnapshot qbFormToSnapshot(TComponent* root)
{
    TSnapshot lines;
    AddSnapshot(root, lines);
    return lines;
}

std::string qbSnapshotToUpdate(const TSnapshot& before, const TSnapshot& after, std::string_view controlName)
{
    const std::string typed = controlName.empty() ? std::string() : "this." + std::string(controlName) + "__txt=";
    std::string output;
    const std::size_t n = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& b = after[i];
        if (before[i] == b) continue;
        if (!typed.empty() && b.find(typed) != std::string::npos) continue;
        output += b;
    }
    return output;
}
