/*
 * Standard controls keep their state in fields; each setter calls Changed first, then fires events
 * only when the state actually differs. Constructors set default bounds.
 */
#include <quibo/StdCtrls.h>

#include <algorithm>
#include <stdexcept>

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 13);
}

TTextLayout TLabel::Layout() const
{
    if (FLayout) return *FLayout;
    const bool stretched = Align() == alLeft || Align() == alRight || Align() == alClient;
    // An explicit layout wins; otherwise a label stretched by alLeft, alRight or alClient without
    // word wrap centers vertically, and any other sits at the top.
    return stretched && !FWordWrap ? tlCenter : tlTop;
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(0, 0, 75, 25);
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetState(TCheckBoxState value)
{
    Changed();
    if (value == FState) return;
    FState = value;
    // Click fires on any change of state, including one made in code.
    Click();
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(0, 0, 113, 17);
}

void TRadioButton::SetChecked(bool value)
{
    Changed();
    if (value == FChecked) return;
    FChecked = value;
    // Unchecking touches no sibling; siblings are the radio buttons among the same parent's
    // controls.
    if (!value) return;
    // Siblings turn off quietly: only the button that became checked clicks.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i)); sibling && sibling != this)
            {
                sibling->FChecked = false;
                sibling->Changed();
            }
    Click();
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetColor(clWindow);
}

void TCustomEdit::Change()
{
    if (OnChange) OnChange(this);
}

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner)
{
    SetBounds(0, 0, 121, 21);
}

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner)
{
    SetBounds(0, 0, 185, 89);
}

void TMemo::SetText(const std::string& value)
{
    Changed();
    TStrings lines;
    lines.SetText(value);
    // The new text is split into lines and compared to the current ones; only a difference is
    // stored.
    if (lines == FLines) return;
    // The lines tell the memo, which fires OnChange.
    FLines = std::move(lines);
}

void TMemo::StringsChanged(TStrings& strings)
{
    // Any change to the lines, from either side, also fires OnChange.
    TCustomEdit::StringsChanged(strings);
    Change();
}

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
}

void TComboBox::SetItemIndex(int value)
{
    Changed();
    // Any index outside Items, negative ones included, means no selection.
    if (value < 0 || value >= FItems.Count()) value = -1;
    if (value == ItemIndex()) return;
    FItemIndex = value;
    TControl::SetText(value < 0 ? std::string() : FItems[value]);
    // OnSelect fires only for a real item; OnChange fires for every change, clearing included.
    if (value >= 0 && OnSelect) OnSelect(this);
    if (OnChange) OnChange(this);
}

void TComboBox::SetText(const std::string& value)
{
    Changed();
    // Items match exactly with ==; in csDropDownList style text that is no item clears the text,
    // while other styles keep it with index -1.
    auto it = std::find(FItems.begin(), FItems.end(), value);
    const int index = it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
    const std::string text = index < 0 && FStyle == csDropDownList ? std::string() : value;
    if (text == Text() && index == ItemIndex()) return;
    FItemIndex = index;
    TControl::SetText(text);
    if (OnChange) OnChange(this);
}

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

void TListBox::CheckIndex(int index) const
{
    if (index < 0 || index >= FItems.Count()) throw std::out_of_range("TListBox: item index out of range");
}

void TListBox::SetItemIndex(int value)
{
    Changed();
    if (value < 0 || value >= FItems.Count()) value = -1;
    if (value == ItemIndex()) return;
    FItemIndex = value;
    // In multi-select mode clicks come only from SetSelected and ClearSelection.
    if (!FMultiSelect) Click();
}

void TListBox::SetMultiSelect(bool value)
{
    Changed();
    if (value == FMultiSelect) return;
    FMultiSelect = value;
    // Switching mode rebuilds the bits: turning it on carries the item index over as the one
    // selected item, turning it off drops them all.
    FSelected.assign(static_cast<std::size_t>(FItems.Count()), false);
    if (value && ItemIndex() >= 0) FSelected[static_cast<std::size_t>(ItemIndex())] = true;
    if (!value) FSelected.clear();
}

bool TListBox::Selected(int index) const
{
    // Throws std::out_of_range for an index outside Items, in either mode.
    CheckIndex(index);
    if (!FMultiSelect) return index == ItemIndex();
    const auto i = static_cast<std::size_t>(index);
    return i < FSelected.size() && FSelected[i];
}

void TListBox::SetSelected(int index, bool value)
{
    Changed();
    if (Selected(index) == value) return;
    if (!FMultiSelect) {
        SetItemIndex(value ? index : -1);
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    // FSelected may be shorter than Items after items were added; it grows on demand, missing bits
    // counting as unselected.
    if (i >= FSelected.size()) FSelected.resize(i + 1, false);
    FSelected[i] = value;
    Click();
}

void TListBox::ClearSelection()
{
    if (!FMultiSelect) {
        SetItemIndex(-1);
        return;
    }
    // Bits past the end of Items are left over from deleted items.
    FSelected.resize(std::min(FSelected.size(), static_cast<std::size_t>(FItems.Count())));
    // Click fires only if some item was actually selected.
    if (std::none_of(FSelected.begin(), FSelected.end(), [](bool b) { return b; })) return;
    FSelected.assign(FSelected.size(), false);
    Click();
}
