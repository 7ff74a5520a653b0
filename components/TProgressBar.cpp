// TProgressBar: an Element progress bar as thick as the control, with the
// percentage inside when there is room for it.
#include "common/QbWeb.h"

#include <algorithm>

namespace {
long long Percent(const TProgressBar& bar)
{
    const long long range = static_cast<long long>(bar.Max()) - bar.Min();
    if (range <= 0) return 0;
    return std::clamp((static_cast<long long>(bar.Position()) - bar.Min()) * 100 / range, 0LL, 100LL);
}

struct TProgressBarPlugin : qbw::TPluginBase<TProgressBar> {
    static void Head(TProgressBar& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-progress id=\"" + n + "\" class=\"qbc\" :style=\"" + n + "__sty\" :percentage=\"" + n +
                    "__val\" :stroke-width=\"" + n + "__opt.sw\" :text-inside=\"true\" :show-text=\"" + n +
                    "__opt.txt\" @click.native=\"" + n + "__opt.clk&&" + qbw::Send(x, "''", "onclick") +
                    "\"></el-progress>");
    }
    static void Members(TProgressBar& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Never}).Text());
        m.emplace_back("opt",
                       qbw::TObj().Int("sw", x.Height()).Bool("txt", x.Height() >= 16).Bool("clk", bool(x.OnClick)).Text());
        m.emplace_back("val", std::to_string(Percent(x)));
    }
};
}  // namespace

QB_COMPONENT(TProgressBarPlugin, "TProgressBar")
