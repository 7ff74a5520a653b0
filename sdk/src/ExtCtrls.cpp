#include <quibo/ExtCtrls.h>

#include <cstdio>
#include <exception>

#include <quibo/Executor.h>
#include <quibo/Forms.h>
#include <quibo/RunningCode.h>

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner)
{
    Update();
}

TTimer::~TTimer()
{
    FEnabled = false;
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
    if (!executor) return;
    if (FTimerId) executor->KillTimer(FTimerId);
    FTimerId = 0;
    if (FEnabled && FInterval > 0)
        FTimerId = executor->SetTimer(std::chrono::milliseconds(FInterval), true, [this] {
            if (!OnTimer) return;
            const TRunningCode running(this, "OnTimer");
            // Reported here, where the timer's app, form and name are known.
            try {
                OnTimer(this);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[ERROR] %s: %s\n", TRunningCode::Now(), e.what());
            } catch (...) {
                std::fprintf(stderr, "[ERROR] %s: unknown exception\n", TRunningCode::Now());
            }
        });
}

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 185, 41);
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 105, 105);
}
