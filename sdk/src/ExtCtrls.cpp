/*
 * Runs a timer callback on the application's executor and sets stock defaults for panels and
 * images. Every change to Enabled or Interval goes through Update, which drops any armed timer.
 * Update arms a new one only when the timer is enabled with a nonzero interval.
 */
#include <quibo/ExtCtrls.h>

#include <exception>
#include <string>

#include <quibo/Executor.h>
#include <quibo/Forms.h>
#include <quibo/RunningCode.h>

#include "LogLine.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner)
{
    Update();
}

TTimer::~TTimer()
{
    FEnabled = false;
    // Disarming in the destructor stops the callback, which captures this, from running after the
    // timer is gone.
    Update();
}

void TTimer::SetEnabled(bool value)
{
    Changed();
    if (value == FEnabled) return;
    FEnabled = value;
    Update();
}

void TTimer::SetInterval(unsigned value)
{
    Changed();
    if (value == FInterval) return;
    FInterval = value;
    Update();
}

void TTimer::Update()
{
    TExecutor* executor = Application->Executor();
    // With no executor nothing is armed, and FTimerId keeps its value.
    if (!executor) return;
    if (FTimerId) executor->KillTimer(FTimerId);
    FTimerId = 0;
    if (FEnabled && FInterval > 0)
        FTimerId = executor->SetTimer(std::chrono::milliseconds(FInterval), true, [this] {
            if (!OnTimer) return;
            // This TRunningCode scope marks this timer's OnTimer as the code now running, and the
            // TRunningCode::Now() text starts each log line below.
            const TRunningCode running(this, "OnTimer");
            // Reported here, where the timer's app, form and name are known.
            try {
                // Exceptions are logged and swallowed, so none leaves the callback into the
                // executor.
                OnTimer(this);
            } catch (const std::exception& e) {
                qbLog(ELogLevel::Error, std::string(TRunningCode::Now()) + ": " + e.what());
            } catch (...) {
                qbLog(ELogLevel::Error, std::string(TRunningCode::Now()) + ": unknown exception");
            }
        });
}

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 185, 41);
    // A panel sits on its form's background unless given a colour.
    SetParentColor(true);
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 105, 105);
}
