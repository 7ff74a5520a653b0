#pragma once
#include <quibo/Controls.h>

// The shift state that tells an app's OnMouseUp the page's kind of device:
// 1 PC, 2 Android, 3 iPhone, 4 tablet, anything else unknown.
TShiftState qbOsToShift(int os);
