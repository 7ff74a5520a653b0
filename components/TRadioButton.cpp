// TRadioButton: an Element radio showing the server's state; a click checks
// it in the server, which unchecks its siblings.
#include "common/QbWeb.h"

namespace {
struct TRadioButtonPlugin : qbw::TPluginBase<TRadioButton> {
    static constexpr std::string_view UiParts = "radio";
    static void Head(TRadioButton& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-radio id=\"" + n + "\" class=\"qbc qbcheck\" :style=\"" + n + "__sty\" :value=\"" + n +
                    "__val\" :label=\"true\" :disabled=\"" + n + "__opt.dis\" @change=\"" +
                    qbw::Send(x, "''", "onclick") + "\">{{" + n + "__cap}}</el-radio>");
    }
    static void Members(TRadioButton& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x).Text());
        m.emplace_back("opt", qbw::TObj().Bool("dis", !x.Enabled()).Text());
        m.emplace_back("cap", qbw::Js(qbw::StripAccel(x.Caption())));
        m.emplace_back("val", x.Checked() ? "true" : "false");
    }
    // SetChecked fires OnClick when the button becomes checked.
    static void Event(TRadioButton& x, const qbw::TEvent& e)
    {
        if (e.Kind == "onclick") x.SetChecked(true);
    }
};
}  // namespace

QB_COMPONENT(TRadioButtonPlugin, "TRadioButton")
