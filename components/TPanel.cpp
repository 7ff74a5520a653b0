// TPanel: a box holding its child controls, with its caption behind them.
#include "common/QbWeb.h"

namespace {
// Maps the outer bevel to a CSS border, lighter when raised and darker when lowered. Any other cut
// gives null, and the panel then has no border.
const char* Border(TBevelCut cut)
{
    switch (cut) {
    case bvRaised: return "1px solid #DCDFE6";
    case bvLowered: return "1px solid #C0C4CC";
    default: return nullptr;
    }
}

struct TPanelPlugin : qbw::TPluginBase<TPanel> {
    static constexpr std::string_view UiParts = "";
    static void Head(TPanel& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        // The click.self modifier sends "onclick" only for clicks on the panel's own area, not on
        // its child controls.
        l.push_back("<div id=\"" + n + "\" class=\"qbc qbpanel\" :style=\"" + n + "__sty\" @click.self=\"" + n +
                    "__opt.clk&&" + qbw::Send(x, "''", "onclick") + "\">");
        // The caption row is written in Head, before the children, so it sits behind them.
        l.push_back("<div class=\"qbpcap\" :style=\"{justifyContent:" + n + "__opt.al}\">{{" + n + "__cap}}</div>");
    }
    static void Tail(TPanel&, qbw::TLines& l) { l.push_back("</div>"); }
    static void Members(TPanel& x, qbw::TMembers& m)
    {
        qbw::TObj style = qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Always});
        if (const char* border = Border(x.BevelOuter())) {
            style.Str("border", border).Str("borderRadius", "4px");
            if (x.BevelOuter() == bvLowered) style.Str("boxShadow", "inset 0 1px 3px rgba(0,0,0,.12)");
        }
        // A disabled panel is dimmed, and pointerEvents none stops clicks on it and its children.
        if (!x.Enabled()) style.Str("opacity", ".6").Str("pointerEvents", "none");
        m.emplace_back("sty", style.Text());
        // taCenter gives "center" and taLeftJustify gives "flex-start". Anything else, such as
        // taRightJustify, gives "flex-end".
        const char* align = x.Alignment() == taCenter ? "center" : x.Alignment() == taLeftJustify ? "flex-start" : "flex-end";
        m.emplace_back("opt", qbw::TObj().Bool("clk", bool(x.OnClick)).Str("al", align).Text());
        m.emplace_back("cap", qbw::Js(x.Caption()));
    }
};
}  // namespace

QB_COMPONENT(TPanelPlugin, "TPanel")
