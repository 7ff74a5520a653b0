#include "Status.h"

#include <cmath>
#include <cstdio>

#include <quibo/Forms.h>
#include <quibo/RunningCode.h>

std::string qbStatusCaption(int formCount, bool draining)
{
    return "Quibo Server --- Count : " + std::to_string(formCount - 1) + (draining ? " --- Draining" : "");
}

int qbSessionCount()
{
    return Screen->SessionCount();
}

std::string qbUptimeText(double elapsedSeconds, bool chinese)
{
    const std::string up = chinese ? "持续 " : "Up ";
    const auto s = static_cast<long long>(std::floor(elapsedSeconds));
    if (s < 60) return up + std::to_string(s) + (chinese ? " 秒" : " s");
    if (s < 3600) return up + std::to_string(s / 60) + (chinese ? " 分钟" : " min");
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(s) / 3600);
    return up + hours + (chinese ? " 小时" : " h");
}

int qbRoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));  // the default rounding mode is to nearest, ties to even
}

namespace {
std::string DestroyLine(const std::string& caption, double elapsed, int deadline)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " when %d , %d", qbRoundHalfEven(elapsed), deadline);
    return "[Destroy] : " + caption + numbers;
}
}  // namespace

int qbSweepSessions(const TSweepHooks& hooks)
{
    int freed = 0;
    // Only the expired sessions are looked at, so idle ones cost a tick nothing.
    for (const auto handle : Screen->ExpiredSessions(hooks.ElapsedSeconds())) {
        // Freeing one form may free others (forms it owns), and a close
        // handler may move another page's deadline: look each one up again.
        TForm* form = Screen->FindForm(handle);
        if (!form || !form->ScreenSnap() || Screen->Held(handle)) continue;
        const double elapsed = hooks.ElapsedSeconds();
        if (form->SnapBuffer() >= elapsed) continue;
        const std::string caption = form->Caption();
        hooks.Trace(DestroyLine(caption, elapsed, form->SnapBuffer()));
        const TRunningCode running(form, "close");
        try {
            form->Close();
        } catch (const std::exception& e) {
            hooks.Report("[Destroy] " + caption + " close failed: " + e.what());
        } catch (...) {
            hooks.Report("[Destroy] " + caption + " close failed");
        }
        // Whatever its close handlers decided, unless they freed it already.
        delete Screen->FindForm(handle);
        ++freed;
    }
    return freed;
}
