// TMemo: an Element text area bound to the "__txt" member, lines joined by
// LF; typing reaches the app as "onchange", as with TEdit.
#include "common/QbWeb.h"

namespace {
// Joins the lines with LF and adds none at the end: lines "a" and "b" give "a\nb", and no lines
// give an empty string.
std::string PageText(const TMemo& memo)
{
    std::string text;
    for (const auto& line : memo.Lines()) {
        // A separator goes before every line except the first, which is recognised by its address.
        if (&line != &*memo.Lines().begin()) text += '\n';
        text += line;
    }
    return text;
}

struct TMemoPlugin : qbw::TPluginBase<TMemo> {
    static constexpr std::string_view UiParts = "input";
    static void Head(TMemo& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        // The textarea wraps softly only when WordWrap is set. As in TEdit, each keystroke is sent
        // as "onchange" with the extra true flag.
        l.push_back("<el-input id=\"" + n + "\" type=\"textarea\" class=\"qbc qbfill\" :style=\"" + n +
                    "__sty\" v-model=\"" + n + "__txt\" :disabled=\"" + n + "__opt.dis\" :readonly=\"" + n +
                    "__opt.ro\" :placeholder=\"" + n + "__opt.hint\" :maxlength=\"" + n + "__opt.max||null\""
                    " :data-qbkeys=\"" + n + "__opt.keys||null\" :wrap=\"" +
                    n + "__opt.wrap?'soft':'off'\" @input=\"" + qbw::Send(x, "$event", "onchange", true) +
                    "\"></el-input>");
    }
    static void Members(TMemo& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        // EditOptions supplies the fields bound above: dis, ro, hint, max and keys. Only wrap is
        // added here.
        m.emplace_back("opt", qbw::EditOptions(x).Bool("wrap", x.WordWrap()).Text());
        m.emplace_back("txt", qbw::Js(PageText(x)));
    }
    // The same event handling as TEdit, through qbw::EditEvent.
    static void Event(TMemo& x, const qbw::TEvent& e) { qbw::EditEvent(x, e); }
};
}  // namespace

QB_COMPONENT(TMemoPlugin, "TMemo")
