#pragma once
// The standard controls. Every setter that a component plug-in may call with
// what the browser sent fires its event only when the value really changes.
#include <optional>
#include <string>
#include <vector>

#include <quibo/Controls.h>
#include <quibo/Strings.h>

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

enum class TTextLayout { tlTop, tlCenter, tlBottom };
using enum TTextLayout;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
using enum TScrollStyle;

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
using enum TCheckBoxState;

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };
using enum TComboBoxStyle;

// A static text; its Caption is the control's text.
class QB_API TLabel : public TGraphicControl {
    QB_CLASS(TLabel, TGraphicControl)

    explicit TLabel(TComponent* AOwner);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value) { FAutoSize = value; Changed(); }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value) { FWordWrap = value; Changed(); }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value) { FAlignment = value; Changed(); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value) { FTransparent = value; Changed(); }
    // Where the text sits in the label's height. Unless set, a one-line
    // label that an aligned strip stretches (alLeft, alRight, alClient) is
    // centred, any other at the top.
    TTextLayout Layout() const;
    void SetLayout(TTextLayout value) { FLayout = value; Changed(); }

private:
    bool FAutoSize = true;
    bool FWordWrap = false;
    TAlignment FAlignment = taLeftJustify;
    bool FTransparent = false;
    std::optional<TTextLayout> FLayout;
};

// Common ancestor of push buttons, check boxes and radio buttons.
class QB_API TButtonControl : public TWinControl {
    QB_CLASS(TButtonControl, TWinControl)
    using TWinControl::TWinControl;
};

// A push button; a click runs OnClick through Click().
class QB_API TButton : public TButtonControl {
    QB_CLASS(TButton, TButtonControl)

    explicit TButton(TComponent* AOwner);

    // Enter presses the default button, Esc the cancel button.
    bool Default() const { return FDefault; }
    void SetDefault(bool value) { FDefault = value; Changed(); }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; Changed(); }
    // As wide as its caption (Width is then ignored unless aligned or anchored
    // on both sides).
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value) { FAutoSize = value; Changed(); }

private:
    bool FDefault = false;
    bool FCancel = false;
    bool FAutoSize = false;
};

// A check box; OnClick fires whenever State changes, as a user click would.
class QB_API TCheckBox : public TButtonControl {
    QB_CLASS(TCheckBox, TButtonControl)

    explicit TCheckBox(TComponent* AOwner);

    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); Changed(); }
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState value);
    // Whether the user may cycle through cbGrayed; code may always set it.
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value) { FAllowGrayed = value; Changed(); }

private:
    TCheckBoxState FState = cbUnchecked;
    bool FAllowGrayed = false;
};

// Checking a radio button unchecks the radio buttons of the same parent;
// OnClick fires when it becomes checked.
class QB_API TRadioButton : public TButtonControl {
    QB_CLASS(TRadioButton, TButtonControl)

    explicit TRadioButton(TComponent* AOwner);

    bool Checked() const { return FChecked; }
    void SetChecked(bool value);

private:
    bool FChecked = false;
};

// Common ancestor of the edit controls; OnChange fires when Text changes.
class QB_API TCustomEdit : public TWinControl {
    QB_CLASS(TCustomEdit, TWinControl)

    explicit TCustomEdit(TComponent* AOwner);

    // Limits what the user types; 0 is no limit. Code may set longer texts.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value) { FMaxLength = value; Changed(); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; Changed(); }
    // Shown in place of each character; '\0' shows the text.
    char PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char value) { FPasswordChar = value; Changed(); }
    // Grey text shown while the edit is empty.
    const std::string& TextHint() const { return FTextHint.Get(); }
    void SetTextHint(const std::string& value) { FTextHint.Set(value); Changed(); }

    void Clear() { SetText(""); }

    TEventProperty<TNotifyEvent> OnChange;

protected:
    void TextChanged() override { Change(); }
    virtual void Change();

private:
    int FMaxLength = 0;
    bool FReadOnly = false;
    char FPasswordChar = '\0';
    TSparseText FTextHint;
};

class QB_API TEdit : public TCustomEdit {
    QB_CLASS(TEdit, TCustomEdit)

    explicit TEdit(TComponent* AOwner);
};

// A multi-line edit. Lines is the text: Text() is Lines().Text(), and
// setting Text splits it at CR LF, CR or LF. Every change of Lines fires
// OnChange.
class QB_API TMemo : public TCustomEdit {
    QB_CLASS(TMemo, TCustomEdit)

    explicit TMemo(TComponent* AOwner);

    TStrings& Lines() { return FLines; }
    const TStrings& Lines() const { return FLines; }

    std::string Text() const override { return FLines.Text(); }
    // Fires OnChange only when the lines differ, so "a\nb" after "a\r\nb"
    // is no change.
    void SetText(const std::string& value) override;

    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value) { FWordWrap = value; Changed(); }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value) { FScrollBars = value; Changed(); }

protected:
    void StringsChanged(TStrings& strings) override;

private:
    TStrings FLines{this};
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
};

// A drop-down list with an edit (csDropDown) or without (csDropDownList).
class QB_API TComboBox : public TWinControl {
    QB_CLASS(TComboBox, TWinControl)

    explicit TComboBox(TComponent* AOwner);

    TStrings& Items() { return FItems; }
    const TStrings& Items() const { return FItems; }

    // -1 when no item is selected, also once Items no longer holds it.
    int ItemIndex() const { return FItemIndex < FItems.Count() ? FItemIndex : -1; }
    // Selects the item and takes its text (an index out of range selects
    // none and clears the text); fires OnSelect for an item, then OnChange.
    void SetItemIndex(int value);

    // The item equal to the text (case-sensitive) becomes selected. With
    // csDropDownList a text that is no item selects none and reads "".
    void SetText(const std::string& value) override;

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle value) { FStyle = value; Changed(); }
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int value) { FDropDownCount = value; Changed(); }

    TEventProperty<TNotifyEvent> OnChange;
    TEventProperty<TNotifyEvent> OnSelect;

private:
    // Sets text and index together and fires OnChange once for both.
    void Update(const std::string& text, int index);

    TStrings FItems{this};
    int FItemIndex = -1;
    TComboBoxStyle FStyle = csDropDown;
    int FDropDownCount = 8;
};

// A list of items. Without MultiSelect the selected item is ItemIndex; with
// it ItemIndex is only the focused item and Selected(i) tells the selection.
// OnClick fires when the selection changes.
class QB_API TListBox : public TWinControl {
    QB_CLASS(TListBox, TWinControl)

    explicit TListBox(TComponent* AOwner);

    TStrings& Items() { return FItems; }
    const TStrings& Items() const { return FItems; }

    int ItemIndex() const { return FItemIndex < FItems.Count() ? FItemIndex : -1; }
    // An index out of range is -1.
    void SetItemIndex(int value);

    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);
    // Throw std::out_of_range for an index outside Items.
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    void ClearSelection();

private:
    void CheckIndex(int index) const;

    TStrings FItems{this};
    int FItemIndex = -1;
    bool FMultiSelect = false;
    std::vector<bool> FSelected;  // MultiSelect only; may be shorter than Items
};
