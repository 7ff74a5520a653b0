#pragma once
// Where a control sits in the page: its Align, Anchors, margins and its
// parent's padding turned into the members of its style object. The page
// does the arithmetic: an aligned or anchored control is placed by its
// offsets from the parent's edges (left and right, top and bottom), so it
// follows the parent's size, whatever the page's.
#include <string>

#include <quibo/Quibo.h>

namespace qbw {

class TObj;

// Which of its sides a control sizes to its content, where the layout
// leaves that side to the control (auto-sized labels and buttons).
enum class TAutoSize { None, Width, Both };

// Adds the position and size members: left, top, width and height for a
// control at its Left and Top (what every control had before aligning);
// for others the edges its Align or Anchors tie it to, and "auto" for a
// side the parent's size gives it. An element with a size of its own (an
// image: replaced) ignores the far edge, so its stretched sides are given
// as the parent's extent less the edges' offsets instead.
void Place(TObj& style, const TControl& control, TAutoSize autoSize = TAutoSize::None, bool replaced = false);

// Whether the parent places the control by Align or by Anchors other than
// akLeft and akTop.
bool LaidOut(const TControl& control);

// The control's height as an Element widget's height option: its pixels,
// or "auto" when the layout stretches it (a script literal).
std::string HeightOption(const TControl& control);

}  // namespace qbw
