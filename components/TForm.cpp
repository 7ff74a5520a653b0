// TForm: a form placed inside another form (this plug-in also serves every
// class that descends from TForm or whose name begins with "TForm"). Its "__top", "__wid" and "__hei"
// members are the ones the server itself updates for owned forms; a form
// that its parent lays out (Align, Anchors) takes its place from its style.
#include "common/QbWeb.h"

namespace {
std::string Px(int value)
{
    return qbw::Js(std::to_string(value) + "px");
}

struct TFormPlugin : qbw::TPluginBase<TForm> {
    static constexpr std::string_view UiParts = "";
    static void Head(TForm& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<div id=\"" + n + "\" class=\"qbc qbpanel\" :style=\"[{top:" + n + "__top,width:" + n + "__wid,height:" + n +
                    "__hei}," + n + "__sty]\" @click.self=\"" + n + "__opt.clk&&" + qbw::Send(x, "''", "onclick") +
                    "\">");
    }
    static void Tail(TForm&, qbw::TLines& l) { l.push_back("</div>"); }
    static void DataOnly(TForm& x, qbw::TMembers& m)
    {
        m.emplace_back("top", Px(x.Top()));
        m.emplace_back("wid", Px(x.Width()));
        m.emplace_back("hei", Px(x.Height()));
    }
    static void Members(TForm& x, qbw::TMembers& m)
    {
        qbw::TObj style;
        if (qbw::LaidOut(x)) qbw::Place(style, x);
        else style.Str("left", std::to_string(x.Left()) + "px");
        style.Str("backgroundColor", ColorToHtml(x.Color()));
        if (!x.Visible()) style.Str("display", "none");
        m.emplace_back("sty", style.Text());
        m.emplace_back("opt", qbw::TObj().Bool("clk", bool(x.OnClick)).Text());
    }
};
}  // namespace

QB_COMPONENT(TFormPlugin, "TForm")
