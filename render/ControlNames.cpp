/*
 * Gathers every component reachable from a form through ownership and through placement on
 * parents, each once, then gives the unnamed ones designer-style names and reports names that are
 * no identifier. All existing names go into taken before any new name is made, so a generated name
 * never collides with one that stands later in the list.
 */
#include "ControlNames.h"

#include <unordered_set>
#include <vector>

namespace {
void Collect(TComponent* component, std::vector<TComponent*>& found, std::unordered_set<TComponent*>& seen)
{
    // A component reached both as owned and as a placed control is listed once, at its first
    // visit.
    if (!seen.insert(component).second) return;
    found.push_back(component);
    for (int i = 0; i < component->ComponentCount(); ++i) Collect(component->Components(i), found, seen);
    if (auto* container = dynamic_cast<TWinControl*>(component))
        for (int i = 0; i < container->ControlCount(); ++i) Collect(container->Controls(i), found, seen);
}

std::string DesignerStem(const TComponent& component)
{
    std::string stem = component.ClassName();
    // "TEdit" gives "Edit"; a one-letter class name keeps its letter, and a stem that is no
    // identifier falls back to "Component".
    if (stem.size() > 1 && (stem.front() == 'T' || stem.front() == 't')) stem.erase(0, 1);
    return IsValidIdent(stem) ? stem : "Component";
}
}  // namespace

void qbNameControls(TForm& form, const TNameReport& report)
{
    std::vector<TComponent*> components;
    // Seeding with the form keeps the form itself out of the list and out of the naming.
    std::unordered_set<TComponent*> seen{&form};
    for (int i = 0; i < form.ComponentCount(); ++i) Collect(form.Components(i), components, seen);
    for (int i = 0; i < form.ControlCount(); ++i) Collect(form.Controls(i), components, seen);

    std::unordered_set<std::string> taken;
    for (const TComponent* component : components)
        if (!component->Name().empty()) taken.insert(LowerCase(component->Name()));
    for (TComponent* component : components) {
        const std::string& name = component->Name();
        if (name.empty()) {
            const std::string stem = DesignerStem(*component);
            std::string candidate;
            // Each try reserves its lowercased candidate: with "button1" taken, Button1 fails and
            // Button2 is inserted and kept, so the next unnamed button gets Button3.
            for (int number = 1; !taken.insert(LowerCase(candidate = stem + std::to_string(number))).second; ++number) {
            }
            component->SetName(candidate);
        } else if (!IsValidIdent(name) && report) {
            const TComponent* owner = component->Owner();
            report("component \"" + name + "\" (" + component->ClassName() + ", owner " +
                   (owner ? (owner->Name().empty() ? owner->ClassName() : owner->Name()) : std::string("none")) +
                   ") is left out of the page: its name is no identifier (name it with a letter or _, then letters, "
                   "digits or _)");
        }
    }
}
