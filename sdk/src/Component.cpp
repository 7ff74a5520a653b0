/*
 * Keeps an owner tree of components and a process-wide change clock. Changed() takes a fresh stamp
 * and offers it to the component, then to each owner up the chain, until a NoteChange accepts it.
 * Inserting or removing an owned component stamps both sides. Changes that belong to no component
 * are only counted.
 */
#include <quibo/Component.h>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<std::uint64_t> ChangeClock{0};
std::atomic<std::uint64_t> UntrackedChanges{0};
}  // namespace

std::uint64_t qbChangeClock()
{
    // Relaxed loads and adds are enough here: the counters only need to increase, with no ordering
    // against other data.
    return ChangeClock.load(std::memory_order_relaxed);
}

std::uint64_t qbNextChangeStamp()
{
    // Returns the value after the add, so the first stamp handed out is 1.
    return ChangeClock.fetch_add(1, std::memory_order_relaxed) + 1;
}

void qbUntrackedChange()
{
    UntrackedChanges.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t qbUntrackedChangeCount()
{
    return UntrackedChanges.load(std::memory_order_relaxed);
}

void TComponent::Changed()
{
    FChangeStamp = qbNextChangeStamp();
    // The walk starts at this component itself and stops at the first NoteChange that returns
    // true.
    for (TComponent* owner = this; owner; owner = owner->FOwner)
        if (owner->NoteChange(FChangeStamp)) return;
}

TComponent::TComponent(TComponent* AOwner)
{
    Changed();
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
    // Each owned component takes itself out of the list as it goes, and may
    // take others with it (a control frees its children).
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        delete last;
    }
}

void TComponent::SetName(const std::string& value)
{
    FName = value;
    Changed();
    NameChanged();
}

int TComponent::ComponentIndex() const
{
    if (!FOwner) return -1;
    const auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    // An empty name never matches, not even a component with no name. Otherwise the first SameText
    // match in insertion order wins.
    if (name.empty()) return nullptr;
    for (auto* component : FComponents)
        if (SameText(component->FName, name)) return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    // A component sits in at most one owner's list, so it leaves its old owner first.
    if (component->FOwner) component->FOwner->RemoveComponent(component);
    component->FOwner = this;
    FComponents.push_back(component);
    Changed();
    component->Changed();
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    // A component not in the list is ignored, so removing it twice does nothing.
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    component->FOwner = nullptr;
    Changed();
    component->Changed();
}
