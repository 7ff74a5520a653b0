#pragma once
#include <cstdint>

#include <quibo/Controls.h>

// Fires OnTimer every Interval milliseconds on the core loop while enabled.
class QB_API TTimer : public TComponent {
    QB_CLASS(TTimer, TComponent)

    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Milliseconds.
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned value);

    TNotifyEvent OnTimer;

private:
    void Update();

    bool FEnabled = true;
    unsigned FInterval = 1000;
    std::uint64_t FTimerId = 0;
};
