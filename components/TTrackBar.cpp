// TTrackBar: an Element slider; the value reached when the thumb is let go
// goes to the app as "onchange".
#include "common/QbWeb.h"

namespace {
struct TTrackBarPlugin : qbw::TPluginBase<TTrackBar> {
    static void Head(TTrackBar& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-slider id=\"" + n + "\" class=\"qbc qbslider\" :style=\"" + n + "__sty\" v-model=\"" + n +
                    "__val\" :min=\"" + n + "__opt.min\" :max=\"" + n + "__opt.max\" :step=\"" + n +
                    "__opt.step\" :show-stops=\"" + n + "__opt.stops\" :vertical=\"" + n + "__opt.vert\" :height=\"" + n +
                    "__opt.vert?" + n + "__sty.height:null\" :disabled=\"" + n + "__opt.dis\" @change=\"" +
                    qbw::Send(x, "$event", "onchange") + "\"></el-slider>");
    }
    static void Members(TTrackBar& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Never}).Text());
        const long long range = static_cast<long long>(x.Max()) - x.Min();
        m.emplace_back("opt", qbw::TObj()
                                  .Int("min", x.Min())
                                  .Int("max", x.Max() > x.Min() ? x.Max() : x.Min() + 1)
                                  .Int("step", 1)
                                  .Bool("stops", x.Frequency() > 0 && range > 0 && range / x.Frequency() <= 20)
                                  .Bool("vert", x.Orientation() == trVertical)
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
