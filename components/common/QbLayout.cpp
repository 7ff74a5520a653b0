#include "QbLayout.h"

#include <cstdio>
#include <tuple>

#include "QbWeb.h"

namespace qbw {

namespace {
std::string Px(int value)
{
    return std::to_string(value) + "px";
}

// The anchors that can be kept: an axis along which the parent has no size
// (a tab sheet's, which its page control sizes) keeps the start edge.
TAnchors Anchors(const TControl& control)
{
    TAnchors anchors = control.Anchors();
    const TWinControl* parent = control.Parent();
    if (!parent) return anchors;
    if (parent->ClientWidth() <= 0) {
        anchors.Include(akLeft);
        anchors.Exclude(akRight);
    }
    if (parent->ClientHeight() <= 0) {
        anchors.Include(akTop);
        anchors.Exclude(akBottom);
    }
    return anchors;
}

bool StretchesWidth(const TControl& control)
{
    if (control.Aligned()) return FillsWidth(control.Align());
    const TAnchors anchors = Anchors(control);
    return anchors.Contains(akLeft) && anchors.Contains(akRight);
}

bool StretchesHeight(const TControl& control)
{
    if (control.Aligned()) return FillsHeight(control.Align());
    const TAnchors anchors = Anchors(control);
    return anchors.Contains(akTop) && anchors.Contains(akBottom);
}

struct TSpace {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

TSpace MarginsOf(const TControl& control)
{
    if (!control.AlignWithMargins()) return {};
    const TMargins& m = control.Margins();
    return {m.Left(), m.Top(), m.Right(), m.Bottom()};
}

// Offsets from the parent's edges of an aligned control: alTop and alBottom
// controls take their edge first, stacked in order of Top (then of their
// place among the parent's controls), alLeft and alRight then in order of
// Left over the height the former leave, and alClient what is left. Hidden
// controls take no room.
TSpace AlignedOffsets(const TControl& control, const TWinControl& parent)
{
    const TAlign align = control.Align();
    const bool vertical = align == alTop || align == alBottom;
    const auto key = [&](const TControl& c, int index) {
        return std::make_tuple(vertical ? c.Top() : c.Left(), index);
    };
    int own = -1;
    for (int i = 0; i < parent.ControlCount(); ++i)
        if (parent.Controls(i) == &control) own = i;
    const auto ownKey = key(control, own);

    TSpace used;     // by all aligned siblings, per edge
    int before = 0;  // by those of the same Align between the control and its edge
    for (int i = 0; i < parent.ControlCount(); ++i) {
        const TControl& c = *parent.Controls(i);
        if (&c == &control || !c.Visible() || !c.Aligned() || c.Align() == alClient) continue;
        const TSpace m = MarginsOf(c);
        const int height = m.Top + c.Height() + m.Bottom, width = m.Left + c.Width() + m.Right;
        switch (c.Align()) {
        case alTop: used.Top += height; break;
        case alBottom: used.Bottom += height; break;
        case alLeft: used.Left += width; break;
        case alRight: used.Right += width; break;
        default: break;
        }
        if (c.Align() != align) continue;
        // The first in order is nearest its edge for alTop and alLeft, the
        // last for alBottom and alRight.
        const bool first = key(c, i) < ownKey;
        if ((align == alTop || align == alLeft) == first) before += vertical ? height : width;
    }

    const TMargins& p = parent.Padding();
    const TSpace m = MarginsOf(control);
    TSpace offsets{p.Left() + m.Left, p.Top() + m.Top, p.Right() + m.Right, p.Bottom() + m.Bottom};
    switch (align) {
    case alTop: offsets.Top += before; break;
    case alBottom: offsets.Bottom += before; break;
    case alLeft: offsets.Left += before; break;
    case alRight: offsets.Right += before; break;
    default: break;
    }
    // alTop and alBottom controls see only the earlier ones of their own
    // kind; the others sit between all of them.
    if (!vertical) {
        offsets.Top += used.Top;
        offsets.Bottom += used.Bottom;
    }
    if (align == alClient) {
        offsets.Left += used.Left;
        offsets.Right += used.Right;
    }
    return offsets;
}

// One axis of a control without Align: its start edge, its end edge, or
// its centre kept at the same share of the parent's extent.
void PlaceAnchored(TObj& style, bool start, bool end, int position, int size, int parentSize, const char* startName,
                   const char* endName)
{
    if (end) {
        if (start) style.Str(startName, Px(position));
        style.Str(endName, Px(parentSize - position - size));
    } else if (start) {
        style.Str(startName, Px(position));
    } else {
        const double share = (position + size / 2.0) * 100.0 / parentSize;
        char text[64];
        std::snprintf(text, sizeof text, "calc(%.4g%% - %gpx)", share, size / 2.0);
        style.Str(startName, text);
    }
}
}  // namespace

bool LaidOut(const TControl& control)
{
    return control.Aligned() || Anchors(control) != TAnchors{akLeft, akTop};
}

void Place(TObj& style, const TControl& control, TAutoSize autoSize, bool replaced)
{
    const TWinControl* parent = control.Parent();
    const bool wide = StretchesWidth(control), tall = StretchesHeight(control);
    // What the edges' offsets take of the parent's width and height.
    int across = 0, down = 0;
    if (control.Aligned() && parent) {
        const TSpace offsets = AlignedOffsets(control, *parent);
        const TAlign align = control.Align();
        if (align != alRight) style.Str("left", Px(offsets.Left));
        if (align != alLeft) style.Str("right", Px(offsets.Right));
        if (align != alBottom) style.Str("top", Px(offsets.Top));
        if (align != alTop) style.Str("bottom", Px(offsets.Bottom));
        across = offsets.Left + offsets.Right;
        down = offsets.Top + offsets.Bottom;
    } else {
        const TAnchors anchors = Anchors(control);
        const int width = parent ? parent->ClientWidth() : 0, height = parent ? parent->ClientHeight() : 0;
        PlaceAnchored(style, anchors.Contains(akLeft), anchors.Contains(akRight), control.Left(), control.Width(), width,
                      "left", "right");
        PlaceAnchored(style, anchors.Contains(akTop), anchors.Contains(akBottom), control.Top(), control.Height(), height,
                      "top", "bottom");
        across = width - control.Width();
        down = height - control.Height();
    }
    const auto stretched = [&](int room) { return replaced ? "calc(100% - " + Px(room) + ")" : std::string("auto"); };
    // An auto-sized side follows the content, unless the layout stretches
    // it; aligned controls keep their size, which their siblings' places
    // are reckoned with.
    const bool free = !control.Aligned();
    const bool autoWidth = free && autoSize != TAutoSize::None, autoHeight = free && autoSize == TAutoSize::Both;
    style.Str("width", wide ? stretched(across) : autoWidth ? "auto" : Px(control.Width()));
    style.Str("height", tall ? stretched(down) : autoHeight ? "auto" : Px(control.Height()));
}

std::string HeightOption(const TControl& control)
{
    return StretchesHeight(control) ? Js("auto") : std::to_string(control.Height());
}

}  // namespace qbw
