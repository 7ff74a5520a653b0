/*
 * A numeric edit whose Value and text move together: parsable text sets the value, and values are
 * clamped to MinValue..MaxValue.
 */
#include <quibo/Spin.h>

#include <algorithm>
#include <climits>

#include <quibo/TextCoding.h>

TSpinEdit::TSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner)
{
    SetBounds(0, 0, 121, 22);
    TCustomEdit::SetText("0");
}

int TSpinEdit::Bounded(int value) const
{
    // Bounds apply only when MaxValue exceeds MinValue; with both equal, say 0 and 0, any value
    // passes.
    return FMaxValue > FMinValue ? std::clamp(value, FMinValue, FMaxValue) : value;
}

void TSpinEdit::SetValue(int value)
{
    Changed();
    value = Bounded(value);
    if (value == FValue) return;
    FValue = value;
    // Fires OnChange through TextChanged, as the text follows.
    TCustomEdit::SetText(std::to_string(value));
}

void TSpinEdit::SetMinValue(int value)
{
    Changed();
    FMinValue = value;
    SetValue(FValue);
}

void TSpinEdit::SetMaxValue(int value)
{
    Changed();
    FMaxValue = value;
    SetValue(FValue);
}

void TSpinEdit::SetText(const std::string& value)
{
    Changed();
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t");
    // Blank text, or text that is no whole number once blanks and tabs are trimmed, leaves value
    // and text unchanged.
    if (first == std::string::npos) return;
    const auto number = ParseWholeNumber(std::string_view(value).substr(first, last + 1 - first), INT_MIN, INT_MAX);
    if (number) SetValue(static_cast<int>(*number));
}
