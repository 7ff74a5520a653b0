// TTimer: runs in the page. The page builder starts an enabled timer there;
// the update line "__run" starts or stops it again whenever app code
// enables or disables the timer (the page runtime's qbtimer, which the page
// builder calls too), and each tick runs OnTimer.
#include "common/QbWeb.h"

namespace {
struct TTimerPlugin : qbw::TPluginBase<TTimer> {
    static constexpr std::string_view UiParts = "";
    static void Head(TTimer&, qbw::TLines&) {}
    // The value is a call: evaluating the changed line (re)starts or stops
    // the interval in the page.
    static void Members(TTimer& x, qbw::TMembers& m)
    {
        qbMoveTimerToPage(x);
        m.emplace_back("run", "this.qbtimer(" + qbw::Js(x.Name()) + "," + std::to_string(x.Interval()) + "," +
                                  (qbRunsInPage(x) && x.Interval() > 0 ? "true" : "false") +
                                  qbw::HandleArgument(x) + ")");
    }
    // Runs while the app code sees the timer enabled; a tick that arrives
    // after the timer was stopped is dropped.
    static void Event(TTimer& x, const qbw::TEvent&)
    {
        if (x.Enabled() && x.OnTimer) x.OnTimer(&x);
    }
};
}  // namespace

QB_COMPONENT(TTimerPlugin, "TTimer")
