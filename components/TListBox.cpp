// TListBox: a scrolling list of item rows; a click on a row selects it in
// the server (toggles it with MultiSelect), and the rows show the server's
// selection.
#include "common/QbWeb.h"

namespace {
std::string Selection(const TListBox& box)
{
    std::string list = "[";
    for (int i = 0; i < box.Items().Count(); ++i) {
        if (!box.Selected(i)) continue;
        if (list.size() > 1) list += ',';
        list += std::to_string(i);
    }
    return list + "]";
}

struct TListBoxPlugin : qbw::TPluginBase<TListBox> {
    static constexpr std::string_view UiParts = "";
    static void Head(TListBox& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<div id=\"" + n + "\" class=\"qbc qblist\" :class=\"{qboff:" + n + "__opt.dis}\" :style=\"" + n +
                    "__sty\">");
        l.push_back("<div v-for=\"(t,i) in " + n + "__itm\" :key=\"i\" :class=\"{qbsel:" + n +
                    "__sel.indexOf(i)>=0}\" @click=\"" + qbw::Send(x, "i", "onclick") + "\">{{t}}</div>");
        l.push_back("</div>");
    }
    static void Members(TListBox& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        m.emplace_back("opt", qbw::TObj().Bool("dis", !x.Enabled()).Text());
        m.emplace_back("itm", qbw::StrArray({x.Items().begin(), x.Items().end()}));
        m.emplace_back("sel", Selection(x));
    }
    // SetItemIndex and SetSelected fire OnClick when the selection changes.
    static void Event(TListBox& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onclick") return;
        const auto index = qbw::ParseInt(e.Value);
        if (!index || *index < 0 || *index >= x.Items().Count()) return;
        const int i = static_cast<int>(*index);
        if (!x.MultiSelect()) return x.SetItemIndex(i);
        x.SetItemIndex(i);
        x.SetSelected(i, !x.Selected(i));
    }
};
}  // namespace

QB_COMPONENT(TListBoxPlugin, "TListBox")
