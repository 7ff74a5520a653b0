#pragma once
#include <quibo/StdCtrls.h>

// An edit for a whole number with up and down buttons. Text always shows
// Value; OnChange fires when Value changes.
class QB_API TSpinEdit : public TCustomEdit {
    QB_CLASS(TSpinEdit, TCustomEdit)

    explicit TSpinEdit(TComponent* AOwner);

    // Kept within MinValue..MaxValue, but only while MaxValue > MinValue:
    // the design values 0 and 0 mean no bounds.
    int Value() const { return FValue; }
    void SetValue(int value);
    int MinValue() const { return FMinValue; }
    void SetMinValue(int value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value);
    int Increment() const { return FIncrement; }
    void SetIncrement(int value) { FIncrement = value; Changed(); }

    // A whole number (surrounding spaces allowed) becomes Value; any other
    // text is ignored.
    void SetText(const std::string& value) override;

private:
    int Bounded(int value) const;

    int FValue = 0;
    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
};
