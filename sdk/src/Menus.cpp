/*
 * Menu items form a tree: each TMenuItem keeps its children in order with a link back to its
 * parent, and a TMainMenu owns a root item holding the top-level entries. Inserts and removals
 * report a change to the item and to the owner of the tree's root. Shortcuts pack a key in the low
 * byte with modifier flags, and convert to and from text such as "Ctrl+Shift+F5".
 */
#include <quibo/Menus.h>

#include <algorithm>
#include <cctype>

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Children are freed last first, each unhooked by Remove before its delete; then the item unhooks
// itself from its own parent.
TMenuItem::~TMenuItem()
{
    while (!FItems.empty()) {
        TMenuItem* last = FItems.back();
        Remove(last);
        delete last;
    }
    if (FParent) FParent->Remove(this);
}

// An item with a parent is moved, not listed twice; the index is clamped to 0..Count(), so -1
// inserts first and any large value appends.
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

// Depth-first in child order: a child's subtree is searched before its later siblings, and the
// first SameText match wins.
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

namespace {
struct TKeyName {
    std::uint16_t Key;
    std::string_view Name;
};
constexpr TKeyName KeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},   {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},  {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},      {VK_HOME, "Home"},   {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},  {VK_INSERT, "Ins"},  {VK_DELETE, "Del"},
};

// Letters and digits name themselves, function keys count from VK_F1 (VK_F1 + 4 gives "F5"), the
// rest come from KeyNames; unknown keys give "".
std::string KeyName(std::uint16_t key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
    for (const auto& [code, name] : KeyNames)
        if (code == key) return std::string(name);
    return {};
}

// A single character is upper-cased, so "a" gives 'A'; longer names are matched against F1 to F12,
// then KeyNames. Zero means unknown.
std::uint16_t KeyCode(std::string_view name)
{
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? static_cast<std::uint16_t>(c) : 0;
    }
    for (std::uint16_t key = VK_F1; key <= VK_F12; ++key)
        if (SameText(KeyName(key), name)) return key;
    for (const auto& [code, known] : KeyNames)
        if (SameText(known, name)) return code;
    return 0;
}
}  // namespace

TShortCut ShortCut(std::uint16_t Key, TShiftState Shift)
{
    // Only a key in the low byte fits, as ShortCutToText reads it back with & 0xFF.
    if (Key == 0 || Key > 0xFF) return 0;
    return static_cast<TShortCut>(Key | (Shift.Contains(ssShift) ? scShift : 0) | (Shift.Contains(ssCtrl) ? scCtrl : 0) |
                                  (Shift.Contains(ssAlt) ? scAlt : 0));
}

TShortCut TextToShortCut(std::string_view Text)
{
    TShiftState shift;
    for (;;) {
        // Searching from 1 keeps a leading '+' in the key. "Ctrl+Shift+F5" peels "Ctrl" and
        // "Shift" and leaves "F5"; any other modifier gives 0.
        const std::size_t plus = Text.find('+', 1);
        if (plus == std::string_view::npos) break;
        const std::string_view modifier = Text.substr(0, plus);
        if (SameText(modifier, "Ctrl")) shift.Include(ssCtrl);
        else if (SameText(modifier, "Shift")) shift.Include(ssShift);
        else if (SameText(modifier, "Alt")) shift.Include(ssAlt);
        else return 0;
        Text.remove_prefix(plus + 1);
    }
    return ShortCut(KeyCode(Text), shift);
}

std::string ShortCutToText(TShortCut ShortCut)
{
    const std::string key = KeyName(ShortCut & 0xFF);
    if (key.empty()) return {};
    // Modifiers are always written Ctrl, Shift, Alt, whatever order the parsed text used.
    return std::string(ShortCut & scCtrl ? "Ctrl+" : "") + (ShortCut & scShift ? "Shift+" : "") +
           (ShortCut & scAlt ? "Alt+" : "") + key;
}
