#include <quibo/Controls.h>

#include <algorithm>

TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    ContextChanged();
}

TControl::~TControl()
{
    if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent) return;
    if (FParent) FParent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    const bool resized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    // Children anchored to the right or bottom edge keep their distance to it.
    if (resized) ContextChanged();
    else Changed();
    if (Aligned()) RealignParent();
    if (resized && OnResize) OnResize(this);
}

void TControl::SetAlign(TAlign value)
{
    const bool was = Aligned();
    FAlign = value;
    Changed();
    if (was || Aligned()) RealignParent();
}

TColor TControl::ParentColorValue() const
{
    return FParent->Color();
}

void TControl::SetAlignWithMargins(bool value)
{
    FAlignWithMargins = value;
    Changed();
    if (Aligned()) RealignParent();
}

void TControl::RealignParent()
{
    if (FParent) FParent->ContextChanged();
}

void TMargins::SetBounds(int left, int top, int right, int bottom)
{
    FLeft = left;
    FTop = top;
    FRight = right;
    FBottom = bottom;
    // Padding places the owner's aligned children; margins the owner and,
    // when they count, its aligned siblings.
    if (FInner) {
        FOwner->ContextChanged();
    } else {
        FOwner->Changed();
        if (FOwner->Aligned() && FOwner->AlignWithMargins()) FOwner->RealignParent();
    }
}

namespace {
// A control's own margins or padding, made when first asked for to be changed.
TMargins& Made(std::unique_ptr<TMargins>& held, TControl* owner, bool inner, int all)
{
    if (!held) held = std::make_unique<TMargins>(owner, inner, all);
    return *held;
}
}  // namespace

TMargins& TControl::Margins()
{
    return Made(FMargins, this, false, 3);
}

const TMargins& TControl::Margins() const
{
    static const TMargins unset(nullptr, false, 3);
    return FMargins ? *FMargins : unset;
}

TMargins& TWinControl::Padding()
{
    return Made(FPadding, this, true, 0);
}

const TMargins& TWinControl::Padding() const
{
    static const TMargins unset(nullptr, true, 0);
    return FPadding ? *FPadding : unset;
}

void TControl::SetText(const std::string& value)
{
    if (value == FText) return;
    FText = value;
    Changed();
    TextChanged();
}

namespace {
const TFont& DefaultFont()
{
    static const TFont font;
    return font;
}
}  // namespace

TFont& TControl::Font()
{
    // Asked for to be changed: its text in the page goes with it.
    Changed();
    if (!FFont) {
        FFont = std::make_unique<TFont>(DefaultFont());
        FFont->FOwner = this;
    }
    return *FFont;
}

const TFont& TControl::Font() const
{
    return FFont ? *FFont : DefaultFont();
}

void TControl::NameChanged()
{
    // A container may show the names of its children (the active page).
    if (FParent) FParent->Changed();
}

void TControl::Click()
{
    if (OnClick) OnClick(this);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    // Child controls go with their parent, whoever owns them.
    while (!FControls.empty()) {
        TControl* last = FControls.back();
        RemoveControl(last);
        delete last;
    }
}

void TWinControl::InsertControl(TControl* control)
{
    if (control->FParent) control->FParent->RemoveControl(control);
    control->FParent = this;
    FControls.push_back(control);
    if (control->Aligned()) ContextChanged();
    else Changed();
    control->ContextChanged();
}

void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it == FControls.end()) return;
    FControls.erase(it);
    control->FParent = nullptr;
    if (control->Aligned()) ContextChanged();
    else Changed();
    control->ContextChanged();
}
