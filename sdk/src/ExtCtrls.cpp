#include <quibo/ExtCtrls.h>

#include <quibo/Executor.h>
#include <quibo/Forms.h>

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
    if (value == FEnabled) return;
    FEnabled = value;
    Update();
}

void TTimer::SetInterval(unsigned value)
{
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
            if (OnTimer) OnTimer(this);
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
