// TProgressBar: an Element progress bar as thick as the control, with the
// percentage inside when there is room for it. Element's bar only runs
// across, so a vertical bar is drawn as a track that fills from the bottom
// in the same colours.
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
    static constexpr std::string_view UiParts = "progress";
    static void Head(TProgressBar& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        const std::string click = n + "__opt.clk&&" + qbw::Send(x, "''", "onclick");
        l.push_back("<div v-if=\"" + n + "__opt.vert\" id=\"" + n + "\" class=\"qbc qbvbar\" :style=\"" + n +
                    "__sty\" @click=\"" + click + "\">");
        l.push_back("<div class=\"el-progress-bar__inner\" :style=\"{height:" + n + "__val+'%'}\"><span v-if=\"" + n +
                    "__opt.txt\">{{" + n + "__val}}%</span></div>");
        l.push_back("</div>");
        l.push_back("<el-progress v-else id=\"" + n + "\" class=\"qbc\" :style=\"" + n + "__sty\" :percentage=\"" + n +
                    "__val\" :stroke-width=\"" + n + "__opt.sw\" :text-inside=\"true\" :show-text=\"" + n +
                    "__opt.txt\" @click.native=\"" + click + "\"></el-progress>");
    }
    static void Members(TProgressBar& x, qbw::TMembers& m)
    {
        const bool vertical = x.Orientation() == pbVertical;
        // The text needs the bar's thickness: height across, width upright.
        const int thickness = vertical ? x.Width() : x.Height();
        m.emplace_back("sty", qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Never}).Text());
        m.emplace_back("opt", qbw::TObj()
                                  .Int("sw", thickness)
                                  .Bool("txt", thickness >= (vertical ? 32 : 16))
                                  .Bool("clk", bool(x.OnClick))
                                  .Bool("vert", vertical)
                                  .Text());
        m.emplace_back("val", std::to_string(Percent(x)));
    }
};
}  // namespace

QB_COMPONENT(TProgressBarPlugin, "TProgressBar")
