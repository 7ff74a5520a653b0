#include <quibo/Menus.h>

#include <algorithm>

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    while (!FItems.empty()) {
        TMenuItem* last = FItems.back();
        Remove(last);
        delete last;
    }
    if (FParent) FParent->Remove(this);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    MenuChanged();
    if (item->FParent) item->FParent->Remove(item);
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item)
{
    MenuChanged();
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
}

void TMenuItem::MenuChanged()
{
    Changed();
    const TMenuItem* root = this;
    while (root->FParent) root = root->FParent;
    // The root item belongs to its main menu.
    if (root->Owner()) root->Owner()->Changed();
}

TMenuItem* TMenuItem::Find(std::string_view name) const
{
    for (auto* item : FItems) {
        if (SameText(item->Name(), name)) return item;
        if (auto* found = item->Find(name)) return found;
    }
    return nullptr;
}

void TMenuItem::Click()
{
    if (FEnabled && OnClick) OnClick(this);
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}
