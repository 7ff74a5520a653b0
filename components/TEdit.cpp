// TEdit: an Element input bound to the "__txt" member. Every keystroke goes
// to the app as "onchange"; the server leaves this member out of the reply
// to that event, so what is being typed is never overwritten.
#include "common/QbWeb.h"

namespace {
struct TEditPlugin : qbw::TPluginBase<TEdit> {
    static constexpr std::string_view UiParts = "input";
    static void Head(TEdit& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-input id=\"" + n + "\" class=\"qbc qbfill\" :style=\"" + n + "__sty\" v-model=\"" + n +
                    "__txt\" :disabled=\"" + n + "__opt.dis\" :readonly=\"" + n + "__opt.ro\" :placeholder=\"" + n +
                    "__opt.hint\" :maxlength=\"" + n + "__opt.max||null\""
                    " :data-qbkeys=\"" + n + "__opt.keys||null\" :type=\"" + n +
                    "__opt.pw?'password':'text'\" @input=\"" + qbw::Send(x, "$event", "onchange", true) +
                    "\"></el-input>");
    }
    static void Members(TEdit& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        m.emplace_back("opt", qbw::EditOptions(x).Bool("pw", x.PasswordChar() != '\0').Text());
        m.emplace_back("txt", qbw::Js(x.Text()));
    }
    static void Event(TEdit& x, const qbw::TEvent& e) { qbw::EditEvent(x, e); }
};
}  // namespace

QB_COMPONENT(TEditPlugin, "TEdit")
