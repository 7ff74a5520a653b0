// TTreeView: an Element tree. The server keeps what is expanded and
// selected: the page asks with "onexpand", "oncollapse" and "onclick" (the
// node's ItemId) and shows the answer, so a change the app refuses never
// shows. The node's own row carries the selection mark.
#include "common/QbWeb.h"

namespace {
void AddNodes(const TTreeNode* first, std::string& out)
{
    out += '[';
    for (const TTreeNode* node = first; node; node = node->GetNextSibling()) {
        if (node != first) out += ',';
        out += "{id:" + std::to_string(node->ItemId()) + ",t:" + qbw::Js(node->Text());
        if (node->HasChildren()) {
            out += ",c:";
            AddNodes(node->GetFirstChild(), out);
        }
        out += '}';
    }
    out += ']';
}

std::string Expanded(const TTreeView& tree)
{
    std::string list = "[";
    for (const TTreeNode* node = tree.Items().GetFirstNode(); node; node = node->GetNext()) {
        if (!node->Expanded()) continue;
        if (list.size() > 1) list += ',';
        list += std::to_string(node->ItemId());
    }
    return list + "]";
}

struct TTreeViewPlugin : qbw::TPluginBase<TTreeView> {
    static constexpr std::string_view UiParts = "tree";
    static void Head(TTreeView& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        // Expanding and collapsing in the page is undone at once; the reply
        // (or nothing, when the app refused) decides what shows.
        const std::string undo = ";$refs." + n + ".qbsync()";
        l.push_back("<el-tree id=\"" + n + "\" ref=\"" + n + "\" class=\"qbc qbtree\" :class=\"{qboff:" + n +
                    "__opt.dis}\" :style=\"" + n + "__sty\" :data=\"" + n +
                    "__nodes\" node-key=\"id\" :props=\"{label:'t',children:'c'}\" :default-expanded-keys=\"" + n +
                    "__exp\" :auto-expand-parent=\"false\" :expand-on-click-node=\"false\" :empty-text=\"''\" "
                    "@node-click=\"function(d){" + qbw::Send(x, "d.id", "onclick") + "}\" @node-expand=\"function(d){" +
                    qbw::Send(x, "d.id", "onexpand") + undo + "}\" @node-collapse=\"function(d){" +
                    qbw::Send(x, "d.id", "oncollapse") + undo + "}\">");
        l.push_back("<template slot-scope=\"s\"><span class=\"qbtnode\" :class=\"{qbtsel:s.data.id===" + n +
                    "__sel}\">{{s.node.label}}</span></template>");
        l.push_back("</el-tree>");
    }
    // The expansion the server holds is put back on the page's nodes
    // whenever it or the nodes change, and after the user expanded or
    // collapsed (the page runtime's qbtree).
    static void Mounted(TTreeView& x, qbw::TLines& l) { l.push_back("me.qbtree(" + qbw::Js(x.Name()) + ");"); }
    static void Members(TTreeView& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        m.emplace_back("opt", qbw::TObj().Bool("dis", !x.Enabled()).Text());
        std::string nodes;
        AddNodes(x.Items().GetFirstNode(), nodes);
        m.emplace_back("nodes", nodes);
        m.emplace_back("exp", Expanded(x));
        m.emplace_back("sel", std::to_string(x.Selected() ? x.Selected()->ItemId() : 0));
    }
    // Only nodes the user could see are acted on. A click selects (which
    // OnChanging may refuse) and then runs OnClick.
    static void Event(TTreeView& x, const qbw::TEvent& e)
    {
        const auto id = qbw::ParseInt(e.Value);
        TTreeNode* node = id ? x.Items().FindItemId(*id) : nullptr;
        if (!node || !node->IsVisible()) return;
        if (e.Kind == "onclick") {
            x.SetSelected(node);
            x.Click();
        } else if (e.Kind == "onexpand") {
            node->SetExpanded(true);
        } else if (e.Kind == "oncollapse") {
            node->SetExpanded(false);
        }
    }
};
}  // namespace

QB_COMPONENT(TTreeViewPlugin, "TTreeView")
