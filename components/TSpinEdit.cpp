// TSpinEdit: an Element number input with its buttons at the right; a new
// value goes to the app as "onchange". Its member is "__val", not "__txt":
// the page shows the server's value again after each change.
#include "common/QbWeb.h"

namespace {
struct TSpinEditPlugin : qbw::TPluginBase<TSpinEdit> {
    static constexpr std::string_view UiParts = "input-number";
    static void Head(TSpinEdit& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-input-number id=\"" + n + "\" class=\"qbc qbfill qbspin\" controls-position=\"right\" :style=\"" +
                    n + "__sty\" v-model=\"" + n + "__val\" :min=\"" + n + "__opt.min\" :max=\"" + n + "__opt.max\" :step=\"" +
                    n + "__opt.step\" :disabled=\"" + n + "__opt.dis\" @change=\"" + qbw::Send(x, "$event", "onchange") +
                    "\"></el-input-number>");
    }
    static void Members(TSpinEdit& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        const bool bounded = x.MaxValue() > x.MinValue();
        m.emplace_back("opt", qbw::TObj()
                                  .Raw("min", bounded ? std::to_string(x.MinValue()) : "-Infinity")
                                  .Raw("max", bounded ? std::to_string(x.MaxValue()) : "Infinity")
                                  .Int("step", x.Increment() > 0 ? x.Increment() : 1)
                                  .Bool("dis", !x.Enabled() || x.ReadOnly())
                                  .Text());
        m.emplace_back("val", std::to_string(x.Value()));
    }
    // SetValue keeps the value within bounds and fires OnChange.
    static void Event(TSpinEdit& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onchange" || x.ReadOnly()) return;
        if (const auto value = qbw::ParseInt(e.Value); value && *value >= INT32_MIN && *value <= INT32_MAX)
            x.SetValue(static_cast<int>(*value));
    }
};
}  // namespace

QB_COMPONENT(TSpinEditPlugin, "TSpinEdit")
