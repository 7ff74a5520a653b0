// TTrackBar: an Element slider; the value reached when the thumb is let go
// goes to the app as "onchange". Upright, the rail runs down the middle of
// the control and the thumb stays inside it at both ends.
#include "common/QbWeb.h"

#include <algorithm>

namespace {
struct TTrackBarPlugin : qbw::TPluginBase<TTrackBar> {
    static constexpr std::string_view UiParts = "slider";
    static void Head(TTrackBar& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-slider id=\"" + n + "\" class=\"qbc qbslider\" :style=\"" + n + "__sty\" v-model=\"" + n +
                    "__val\" :min=\"" + n + "__opt.min\" :max=\"" + n + "__opt.max\" :step=\"" + n +
                    "__opt.step\" :show-stops=\"" + n + "__opt.stops\" :vertical=\"" + n + "__opt.vert\" :height=\"" + n +
                    "__opt.vert?" + n + "__opt.rail:null\" :disabled=\"" + n + "__opt.dis\" @change=\"" +
                    qbw::Send(x, "$event", "onchange") + "\"></el-slider>");
    }
    static void Members(TTrackBar& x, qbw::TMembers& m)
    {
        const bool vertical = x.Orientation() == trVertical;
        // Element's upright rail is 6 px wide behind a 16 px margin, and the
        // thumb (16 px) reaches 8 px past either end of it.
        constexpr int thumb = 16, rail = 6, margin = 16;
        qbw::TObj style = qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Never});
        if (vertical)
            style.Str("padding", std::to_string(thumb / 2) + "px 0 " + std::to_string(thumb / 2) + "px " +
                                     std::to_string(std::max(0, (x.Width() - rail) / 2 - margin)) + "px");
        m.emplace_back("sty", style.Text());
        const long long range = static_cast<long long>(x.Max()) - x.Min();
        m.emplace_back("opt", qbw::TObj()
                                  .Int("min", x.Min())
                                  .Int("max", x.Max() > x.Min() ? x.Max() : x.Min() + 1)
                                  .Int("step", 1)
                                  .Bool("stops", x.Frequency() > 0 && range > 0 && range / x.Frequency() <= 20)
                                  .Bool("vert", vertical)
                                  .Str("rail", std::to_string(std::max(0, x.Height() - thumb)) + "px")
                                  .Bool("dis", !x.Enabled())
                                  .Text());
        m.emplace_back("val", std::to_string(x.Position()));
    }
    // SetPosition keeps the value within Min..Max and fires OnChange.
    static void Event(TTrackBar& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onchange") return;
        if (const auto value = qbw::ParseInt(e.Value); value && *value >= INT32_MIN && *value <= INT32_MAX)
            x.SetPosition(static_cast<int>(*value));
    }
};
}  // namespace

QB_COMPONENT(TTrackBarPlugin, "TTrackBar")
