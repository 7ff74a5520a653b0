/*
 * Maps the page's device number to a single shift flag, Shift for any other number.
 */
#include "ShiftState.h"

TShiftState qbOsToShift(int os)
{
    switch (os) {
    case 1: return {ssAlt};
    case 2: return {ssCtrl};
    case 3: return {ssLeft};
    case 4: return {ssRight};
    default: return {ssShift};
    }
}
