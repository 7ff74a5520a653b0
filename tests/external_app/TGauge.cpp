// A control of the app's own with a plug-in of its own, built against the
// installed SDK: to the app a progress bar, in the page a plain bar.
#include "common/QbWeb.h"

namespace {
struct TGaugePlugin : qbw::TPluginBase<TProgressBar> {
    static constexpr std::string_view UiParts = "";
    static void Head(TProgressBar& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<div id=\"" + n + "\" class=\"qbc qbgauge\" :style=\"" + n + "__sty\" @click=\"" +
                    qbw::Send(x, "''", "onclick") + "\"><div :style=\"{width:" + n +
                    "__val+'%',height:'100%',background:'#409EFF'}\"></div></div>");
    }
    static void Members(TProgressBar& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Always}).Text());
        const int range = x.Max() - x.Min();
        m.emplace_back("val", std::to_string(range > 0 ? (x.Position() - x.Min()) * 100 / range : 0));
    }
};
}  // namespace

QB_COMPONENT(TGaugePlugin, "TGauge")
