// TComboBox: an Element select. An item travels as "#" + its index; with
// csDropDown the user may also type a text of their own, which travels as
// it is.
#include "common/QbWeb.h"

namespace {
std::string PageValue(const TComboBox& box)
{
    return box.ItemIndex() >= 0 ? "#" + std::to_string(box.ItemIndex()) : box.Text();
}

struct TComboBoxPlugin : qbw::TPluginBase<TComboBox> {
    static constexpr std::string_view UiParts = "select option";
    static void Head(TComboBox& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-select id=\"" + n + "\" class=\"qbc qbfill\" :style=\"" + n + "__sty\" :value=\"" + n +
                    "__val\" :disabled=\"" + n + "__opt.dis\" :filterable=\"" + n + "__opt.edit\" :allow-create=\"" +
                    n + "__opt.edit\" default-first-option placeholder=\"\" @change=\"" +
                    qbw::Send(x, "$event", "onchange") + "\">");
        l.push_back("<el-option v-for=\"(t,i) in " + n + "__itm\" :key=\"i\" :label=\"t\" :value=\"'#'+i\"></el-option>");
        l.push_back("</el-select>");
    }
    static void Members(TComboBox& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        m.emplace_back("opt", qbw::TObj().Bool("dis", !x.Enabled()).Bool("edit", x.Style() != csDropDownList).Text());
        m.emplace_back("itm", qbw::StrArray({x.Items().begin(), x.Items().end()}));
        m.emplace_back("val", qbw::Js(PageValue(x)));
    }
    // SetItemIndex and SetText fire OnSelect and OnChange only on a change.
    static void Event(TComboBox& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onchange") return x.Click();
        if (!e.Value.empty() && e.Value.front() == '#') {
            const auto index = qbw::ParseInt(std::string_view(e.Value).substr(1));
            if (index && *index >= 0 && *index < x.Items().Count()) x.SetItemIndex(static_cast<int>(*index));
            return;
        }
        // A typed text; a list that offers no typing takes items only.
        if (x.Style() == csDropDownList && x.Items().IndexOf(e.Value) < 0) return;
        x.SetText(e.Value);
    }
};
}  // namespace

QB_COMPONENT(TComboBoxPlugin, "TComboBox")
