// TMainMenu: an Element horizontal menu bar across the top of the page,
// submenus opening on click. Items travel as their index path ("0-2-1");
// a click runs the item's OnClick, and so does the item's ShortCut pressed
// anywhere on the page. With a menu bar on the page the form's top-level
// controls move down below it, as they sit below a desktop menu.
#include "common/QbWeb.h"

namespace {
constexpr const char* BarHeight = "36px";

// [{i:"0",c:"File",d:false,k:[...]}, ...]; hidden items and separators
// ("-") are left out, but keep their place in the paths.
std::string Items(const TMenuItem& parent, const std::string& path)
{
    std::string list = "[";
    for (int i = 0; i < parent.Count(); ++i) {
        const TMenuItem* item = parent.Items(i);
        if (!item->Visible() || item->Caption() == "-") continue;
        const std::string index = path.empty() ? std::to_string(i) : path + "-" + std::to_string(i);
        const std::string caption = (item->Checked() ? "\u2713 " : "") + qbw::StripAccel(item->Caption());
        if (list.size() > 1) list += ',';
        qbw::TObj entry;
        entry.Str("i", index).Str("c", caption).Bool("d", !item->Enabled());
        if (item->ShortCut() != 0) entry.Str("s", ShortCutToText(item->ShortCut()));
        if (item->Count() > 0) entry.Raw("k", Items(*item, index));
        list += entry.Text();
    }
    return list + "]";
}

// "code:path ..." of the items the page clicks for a key (shortcut code as
// TShortCut has it), for its data-qbshortcuts attribute: only items it
// could click, under visible and enabled parents.
void ShortCuts(const TMenuItem& parent, const std::string& path, std::string& list)
{
    for (int i = 0; i < parent.Count(); ++i) {
        const TMenuItem* item = parent.Items(i);
        if (!item->Visible() || !item->Enabled() || item->Caption() == "-") continue;
        const std::string index = path.empty() ? std::to_string(i) : path + "-" + std::to_string(i);
        if (item->ShortCut() != 0 && item->Count() == 0)
            list += (list.empty() ? "" : " ") + std::to_string(item->ShortCut()) + ":" + index;
        ShortCuts(*item, index, list);
    }
}

bool AnyVisible(const TMenuItem& root)
{
    for (int i = 0; i < root.Count(); ++i)
        if (root.Items(i)->Visible() && root.Items(i)->Caption() != "-") return true;
    return false;
}

struct TMainMenuPlugin : qbw::TPluginBase<TMainMenu> {
    static constexpr std::string_view UiParts = "menu submenu menu-item";
    static void Head(TMainMenu& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-menu id=\"" + n + "\" class=\"qbc qbmenu\" :style=\"" + n + "__sty\" :data-qbshortcuts=\"" +
                    n + "__sc||null\" mode=\"horizontal\" menu-trigger=\"click\" @select=\"function(i){" +
                    qbw::Send(x, "i", "onclick") + "}\"><qb-menu-items :items=\"" + n + "__itm\"></qb-menu-items>");
    }
    static void Tail(TMainMenu&, qbw::TLines& l) { l.push_back("</el-menu>"); }
    static void Members(TMainMenu& x, qbw::TMembers& m)
    {
        qbw::TObj style;
        if (!AnyVisible(*x.Items())) style.Str("display", "none");
        m.emplace_back("sty", style.Text());
        m.emplace_back("itm", Items(*x.Items(), ""));
        std::string shortCuts;
        ShortCuts(*x.Items(), "", shortCuts);
        m.emplace_back("sc", qbw::Js(shortCuts));
    }
    // The bar's own look and the qb-menu-items component are the page
    // runtime's; only a page with a menu bar moves its controls below it.
    static void Extra(TMainMenu&, qbw::TLines& l)
    {
        l.push_back(std::string("<style>#app>.qbc:not(.qbmenu){margin-top:") + BarHeight + "}</style>");
    }
    // Every item on the path must be there, visible and enabled.
    static void Event(TMainMenu& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onclick" || e.Value.empty()) return;
        TMenuItem* item = x.Items();
        std::string_view path = e.Value;
        while (!path.empty()) {
            const std::size_t dash = path.find('-');
            const auto index = qbw::ParseInt(path.substr(0, dash));
            if (!index || *index < 0 || *index >= item->Count()) return;
            item = item->Items(static_cast<int>(*index));
            if (!item->Visible() || !item->Enabled()) return;
            path = dash == std::string_view::npos ? std::string_view() : path.substr(dash + 1);
            if (dash != std::string_view::npos && path.empty()) return;
        }
        item->Click();
    }
};
}  // namespace

QB_COMPONENT(TMainMenuPlugin, "TMainMenu")
