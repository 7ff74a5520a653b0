#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Controls.h>

// A key with its modifiers, as menu items take it: the virtual key code in
// the low byte, and scShift, scCtrl and scAlt added; 0 is none.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
QB_API TShortCut ShortCut(std::uint16_t Key, TShiftState Shift);
// "Ctrl+S", "Shift+F2", "Ctrl+Alt+Del", "Esc" (any case); 0 for a text
// that names no key.
QB_API TShortCut TextToShortCut(std::string_view Text);
QB_API std::string ShortCutToText(TShortCut ShortCut);

// One entry of a menu; its sub-items are freed with it.
class QB_API TMenuItem : public TComponent {
    QB_CLASS(TMenuItem, TComponent)

    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value) { FCaption = value; MenuChanged(); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; MenuChanged(); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; MenuChanged(); }
    bool Checked() const { return FChecked; }
    void SetChecked(bool value) { FChecked = value; MenuChanged(); }
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value) { FHint = value; MenuChanged(); }
    // The key that clicks the item anywhere on its page (shown beside the
    // caption).
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value) { FShortCut = value; MenuChanged(); }

    TMenuItem* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    void Add(TMenuItem* item) { Insert(Count(), item); }
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    // The sub-item with this name (ignoring case), searched depth first.
    TMenuItem* Find(std::string_view name) const;

    virtual void Click();

    TEventProperty<TNotifyEvent> OnClick;

private:
    std::string FCaption;
    std::string FHint;
    bool FEnabled = true;
    bool FVisible = true;
    bool FChecked = false;
    TShortCut FShortCut = 0;
    // Menus show the names of their items.
    void NameChanged() override { MenuChanged(); }
    // Marks the item and the menu its tree belongs to.
    void MenuChanged();
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

// The menu bar of a form: a root item whose sub-items are the top entries.
class QB_API TMainMenu : public TComponent {
    QB_CLASS(TMainMenu, TComponent)

    explicit TMainMenu(TComponent* AOwner);

    TMenuItem* Items() const { return FItems; }

private:
    TMenuItem* FItems;
};
