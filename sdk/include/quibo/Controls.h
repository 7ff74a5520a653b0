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

// A set of a small enumeration's items (at most 16).
template <class E>
class TSmallSet {
public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<E> items)
    {
        for (auto item : items) FBits |= Bit(item);
    }
    constexpr bool Contains(E item) const { return (FBits & Bit(item)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Include(E item) { FBits |= Bit(item); }
    constexpr void Exclude(E item) { FBits &= static_cast<std::uint16_t>(~Bit(item)); }
    constexpr bool operator==(const TSmallSet&) const = default;

private:
    static constexpr std::uint16_t Bit(E item) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(item)); }
    std::uint16_t FBits = 0;
};

using TShiftState = TSmallSet<TShiftStateItem>;

// Where a control sits in its parent. alTop and alBottom controls stack
// along that edge over the parent's whole width, alLeft and alRight along
// theirs over the height the former leave, and alClient fills the rest; the
// page does the arithmetic at whatever size it has. alNone (and alCustom)
// controls sit at Left and Top, as their Anchors say.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using enum TAlign;

// Whether the alignment gives the control its parent's width (height)
// rather than its own Width (Height).
constexpr bool FillsWidth(TAlign align)
{
    return align == alTop || align == alBottom || align == alClient;
}
constexpr bool FillsHeight(TAlign align)
{
    return align == alLeft || align == alRight || align == alClient;
}

// The parent's edges whose distance a control without Align keeps when the
// parent's size changes: akLeft and akRight together stretch it, akRight
// alone moves it along; with neither it keeps its place in proportion.
enum class TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
using enum TAnchorKind;
using TAnchors = TSmallSet<TAnchorKind>;

class TControl;

// Space in pixels around an aligned control (its Margins, applied with
// AlignWithMargins) or inside a container around its aligned children (its
// Padding).
class QB_API TMargins {
public:
    TMargins(TControl* owner, bool inner, int all) : FOwner(owner), FInner(inner), FLeft(all), FTop(all), FRight(all), FBottom(all) {}
    TMargins(const TMargins&) = delete;
    TMargins& operator=(const TMargins&) = delete;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Right() const { return FRight; }
    int Bottom() const { return FBottom; }
    void SetLeft(int value) { SetBounds(value, FTop, FRight, FBottom); }
    void SetTop(int value) { SetBounds(FLeft, value, FRight, FBottom); }
    void SetRight(int value) { SetBounds(FLeft, FTop, value, FBottom); }
    void SetBottom(int value) { SetBounds(FLeft, FTop, FRight, value); }
    void SetBounds(int left, int top, int right, int bottom);
    void SetAll(int value) { SetBounds(value, value, value, value); }

private:
    TControl* FOwner;
    bool FInner;
    int FLeft, FTop, FRight, FBottom;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;

// Virtual key codes of OnKeyDown and OnKeyUp (letters and digits are their
// upper-case characters: 'A', '7').
inline constexpr std::uint16_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                               VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
                               VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                               VK_F1 = 0x70, VK_F12 = 0x7B;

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
    // A hidden aligned control leaves its place to its siblings.
    virtual void SetVisible(bool value)
    {
        FVisible = value;
        ContextChanged();
        if (Aligned()) RealignParent();
    }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool value)
    {
        FEnabled = value;
        ContextChanged();
    }

    // With ParentColor the control shows its parent's colour, whatever that
    // becomes; setting a colour of its own ends it. Children see a change.
    TColor Color() const { return FParentColor && FParent ? ParentColorValue() : FColor; }
    void SetColor(TColor value)
    {
        FColor = value;
        FParentColor = false;
        ContextChanged();
    }
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value)
    {
        FParentColor = value;
        ContextChanged();
    }
    // Controls share one default font until one is asked for to be changed.
    TFont& Font();
    const TFont& Font() const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);
    // Whether the parent's layout places the control (Align other than
    // alNone and alCustom): its siblings' places depend on it.
    bool Aligned() const { return FAlign != alNone && FAlign != alCustom; }
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors value)
    {
        FAnchors = value;
        Changed();
    }
    // Margins (3 pixels each unless set) count only for an aligned control
    // with AlignWithMargins. Few controls set them: made on first change.
    TMargins& Margins();
    const TMargins& Margins() const;
    bool AlignWithMargins() const { return FAlignWithMargins; }
    void SetAlignWithMargins(bool value);
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int value)
    {
        FTabOrder = value;
        Changed();
    }

    // The stamp of the last change that children see too (visibility,
    // enabling, size, padding, the parent itself, an aligned child moving
    // its siblings); at most ChangeStamp().
    std::uint64_t ContextStamp() const { return FContextStamp; }

    // Runs OnClick, as a click of the user would.
    virtual void Click();

    TEventProperty<TNotifyEvent> OnClick;
    TEventProperty<TNotifyEvent> OnDblClick;
    TEventProperty<TMouseEvent> OnMouseDown;
    TEventProperty<TMouseEvent> OnMouseUp;
    TEventProperty<TMouseMoveEvent> OnMouseMove;
    // The control's size changed. On a page's form, also when its page starts,
    // when it is shown in another form's place, and when the browser window
    // is resized or turned (the page's facts stored first: qb::PageFact,
    // qb::IsPhone).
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
    // A change of an aligned control's place or size moves its siblings:
    // the parent's children all render again.
    void RealignParent();

private:
    TColor ParentColorValue() const;
    friend class TWinControl;
    friend class TMargins;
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
    bool FParentColor = false;
    std::unique_ptr<TFont> FFont;  // nullptr: the default font
    TAlign FAlign = alNone;
    TAnchors FAnchors{akLeft, akTop};
    std::unique_ptr<TMargins> FMargins;  // nullptr: 3 each
    bool FAlignWithMargins = false;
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

    // Space between the edges and the aligned children; none unless set.
    TMargins& Padding();
    const TMargins& Padding() const;

    TEventProperty<TNotifyEvent> OnEnter;
    TEventProperty<TNotifyEvent> OnExit;
    TEventProperty<TKeyEvent> OnKeyDown;
    TEventProperty<TKeyEvent> OnKeyUp;
    TEventProperty<TKeyPressEvent> OnKeyPress;

private:
    TSparseList<TControl*> FControls;
    std::unique_ptr<TMargins> FPadding;  // nullptr: none
};
