#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <quibo/Component.h>
#include <quibo/Events.h>
#include <quibo/Graphics.h>

class TWinControl;
namespace qb {
class THintAccess;
}

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;

enum class TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen };
using enum TShiftStateItem;

// A set of shift-state items.
class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(std::initializer_list<TShiftStateItem> items)
    {
        for (auto item : items) FBits |= Bit(item);
    }
    constexpr bool Contains(TShiftStateItem item) const { return (FBits & Bit(item)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Include(TShiftStateItem item) { FBits |= Bit(item); }
    constexpr void Exclude(TShiftStateItem item) { FBits &= static_cast<std::uint16_t>(~Bit(item)); }
    constexpr bool operator==(const TShiftState&) const = default;

private:
    static constexpr std::uint16_t Bit(TShiftStateItem item) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(item)); }
    std::uint16_t FBits = 0;
};

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using enum TAlign;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;

// A visual element: position and size inside its parent, text, colours and
// the usual mouse events.
class QB_API TControl : public TComponent {
    QB_CLASS(TControl, TComponent)

    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    // Moves the control to the end of the new parent's Controls.
    void SetParent(TWinControl* parent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
    void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
    void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
    void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
    virtual void SetBounds(int left, int top, int width, int height);

    // The inner size; a plain control has no frame.
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }
    virtual void SetClientWidth(int value) { SetWidth(value); }
    virtual void SetClientHeight(int value) { SetHeight(value); }

    // Caption and Text are one text, as in the classic libraries.
    virtual std::string Text() const { return FText; }
    virtual void SetText(const std::string& value);
    std::string Caption() const { return Text(); }
    void SetCaption(const std::string& value) { SetText(value); }

    const std::string& Hint() const { return FHint.Get(); }
    // A new text drops what was parsed from the old one (quibo/HintJson.h).
    void SetHint(const std::string& value)
    {
        FHint.Set(value);
        FHintJson.reset();
        Changed();
    }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value)
    {
        FShowHint = value;
        Changed();
    }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value)
    {
        FVisible = value;
        ContextChanged();
    }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool value)
    {
        FEnabled = value;
        ContextChanged();
    }

    TColor Color() const { return FColor; }
    void SetColor(TColor value)
    {
        FColor = value;
        Changed();
    }
    // Controls share one default font until one is asked for to be changed.
    TFont& Font();
    const TFont& Font() const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value)
    {
        FAlign = value;
        Changed();
    }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int value)
    {
        FTabOrder = value;
        Changed();
    }

    // The stamp of the last change that children see too (visibility,
    // enabling, the parent itself); at most ChangeStamp().
    std::uint64_t ContextStamp() const { return FContextStamp; }

    // Runs OnClick, as a click of the user would.
    virtual void Click();

    TEventProperty<TNotifyEvent> OnClick;
    TEventProperty<TNotifyEvent> OnDblClick;
    TEventProperty<TMouseEvent> OnMouseDown;
    TEventProperty<TMouseEvent> OnMouseUp;
    TEventProperty<TMouseMoveEvent> OnMouseMove;
    TEventProperty<TNotifyEvent> OnResize;

protected:
    // Called after the text changed; controls with an OnChange event fire it.
    virtual void TextChanged() {}
    void NameChanged() override;
    // A change that the control's children see as well.
    void ContextChanged()
    {
        Changed();
        FContextStamp = ChangeStamp();
    }

private:
    friend class TWinControl;
    friend class qb::THintAccess;
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    std::string FText;
    TSparseText FHint;
    mutable std::shared_ptr<const void> FHintJson;  // FHint parsed, while it stands
    bool FShowHint = false;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clBtnFace;
    std::unique_ptr<TFont> FFont;  // nullptr: the default font
    TAlign FAlign = alNone;
    int FTabOrder = -1;
    std::uint64_t FContextStamp = 0;
};

// A control without children of its own.
class QB_API TGraphicControl : public TControl {
    QB_CLASS(TGraphicControl, TControl)
    using TControl::TControl;
};

// A control that holds child controls; freeing it frees them.
class QB_API TWinControl : public TControl {
    QB_CLASS(TWinControl, TControl)

    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(static_cast<std::size_t>(index)); }

    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    TEventProperty<TNotifyEvent> OnEnter;
    TEventProperty<TNotifyEvent> OnExit;
    TEventProperty<TKeyEvent> OnKeyDown;
    TEventProperty<TKeyEvent> OnKeyUp;
    TEventProperty<TKeyPressEvent> OnKeyPress;

private:
    TSparseList<TControl*> FControls;
};
