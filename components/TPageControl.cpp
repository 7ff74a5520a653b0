// TPageControl: Element tabs (border card). A tab click asks the server to
// change pages (OnChanging may refuse); the tabs switch once the server's
// active page comes back in the "__tab" member.
#include "common/QbWeb.h"

namespace {
const char* Position(TTabPosition position)
{
    switch (position) {
    case tpBottom: return "bottom";
    case tpLeft: return "left";
    case tpRight: return "right";
    default: return "top";
    }
}

struct TPageControlPlugin : qbw::TPluginBase<TPageControl> {
    static constexpr std::string_view UiParts = "tabs";
    static void Head(TPageControl& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-tabs id=\"" + n + "\" class=\"qbc qbtabs\" type=\"border-card\" :style=\"" + n +
                    "__sty\" :value=\"" + n + "__tab\" :tab-position=\"" + n + "__opt.pos\" :before-leave=\"qbtabgate('" +
                    n + "'" + qbw::HandleArgument(x) + ")\">");
    }
    static void Tail(TPageControl&, qbw::TLines& l) { l.push_back("</el-tabs>"); }
    static void Members(TPageControl& x, qbw::TMembers& m)
    {
        qbw::TObj style = qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Never});
        if (!x.Enabled()) style.Str("opacity", ".6").Str("pointerEvents", "none");
        m.emplace_back("sty", style.Text());
        m.emplace_back("opt", qbw::TObj().Str("pos", Position(x.TabPosition())).Text());
        m.emplace_back("tab", qbw::Js(x.ActivePage() ? x.ActivePage()->Name() : std::string()));
    }
    // The value names the sheet; only a sheet whose tab the user could see
    // and use is taken.
    static void Event(TPageControl& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onchange") return;
        for (int i = 0; i < x.PageCount(); ++i) {
            TTabSheet* sheet = x.Pages(i);
            if (SameText(sheet->Name(), e.Value) && sheet->TabVisible() && sheet->Enabled())
                return x.SetActivePage(sheet);
        }
    }
};
}  // namespace

QB_COMPONENT(TPageControlPlugin, "TPageControl")
