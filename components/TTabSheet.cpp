// TTabSheet: one Element tab pane of its page control, named after the
// sheet; its child controls sit inside the pane's area.
#include "common/QbWeb.h"

namespace {
struct TTabSheetPlugin : qbw::TPluginBase<TTabSheet> {
    static constexpr std::string_view UiParts = "tab-pane";
    static void Head(TTabSheet& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        // Each binding is the sheet's name, "__" and a member word, matching the "sty", "opt" and
        // "cap" members that Members adds, so the data and update lines fill exactly these names.
        l.push_back("<el-tab-pane id=\"" + n + "\" name=\"" + n + "\" v-if=\"" + n + "__opt.vis\" :label=\"" + n +
                    "__cap\" :disabled=\"" + n + "__opt.dis\" :style=\"" + n + "__sty\">");
    }
    static void Tail(TTabSheet&, qbw::TLines& l) { l.push_back("</el-tab-pane>"); }
    static void Members(TTabSheet& x, qbw::TMembers& m)
    {
        qbw::TObj style;
        // The background is written only when Color differs from clBtnFace; otherwise the style
        // stays "{}".
        if (x.Color() != clBtnFace) style.Str("backgroundColor", ColorToHtml(x.Color()));
        m.emplace_back("sty", style.Text());
        const TPageControl* pages = x.PageControl();
        // The tab shows as disabled when the sheet or its page control is disabled; without a page
        // control, only the sheet's own Enabled counts.
        m.emplace_back("opt", qbw::TObj()
                                  .Bool("vis", x.TabVisible())
                                  .Bool("dis", !x.Enabled() || (pages && !pages->Enabled()))
                                  .Text());
        // Accelerator marks are stripped, so "&Main" shows as "Main".
        m.emplace_back("cap", qbw::Js(qbw::StripAccel(x.Caption())));
    }
};
}  // namespace

QB_COMPONENT(TTabSheetPlugin, "TTabSheet")
