// TLabel: a text block; bound through {{...}}, so the caption is only ever text.
#include "common/QbWeb.h"

namespace {
struct TLabelPlugin : qbw::TPluginBase<TLabel> {
    static constexpr std::string_view UiParts = "";
    static void Head(TLabel& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<div id=\"" + n + "\" class=\"qbc qbtext\" :class=\"{qbwrap:" + n + "__opt.wrap}\" :style=\"" + n +
                    "__sty\" @click=\"" + n + "__opt.clk&&" + qbw::Send(x, "''", "onclick") + "\">{{" + n +
                    "__cap}}</div>");
    }
    static void Members(TLabel& x, qbw::TMembers& m)
    {
        // An auto-sized label without wrapping is as large as its text.
        qbw::TObj style = qbw::Style(x, {.Back = x.Transparent() ? qbw::TStyleOptions::TBack::Never
                                                                 : qbw::TStyleOptions::TBack::WhenSet,
                                         .AutoSize = x.AutoSize() && !x.WordWrap() ? qbw::TAutoSize::Both
                                                                                   : qbw::TAutoSize::None});
        if (x.Alignment() != taLeftJustify) style.Str("textAlign", x.Alignment() == taCenter ? "center" : "right");
        // The text as one block moved down within the label's height (a
        // hidden label stays out of the page).
        if (x.Layout() != tlTop && x.Visible())
            style.Str("display", "flex").Str("flexDirection", "column")
                .Str("justifyContent", x.Layout() == tlCenter ? "center" : "flex-end");
        if (!x.Enabled()) style.Str("color", "#C0C4CC");
        m.emplace_back("sty", style.Text());
        m.emplace_back("opt", qbw::TObj().Bool("wrap", x.WordWrap()).Bool("clk", bool(x.OnClick)).Text());
        m.emplace_back("cap", qbw::Js(x.Caption()));
    }
};
}  // namespace

QB_COMPONENT(TLabelPlugin, "TLabel")
