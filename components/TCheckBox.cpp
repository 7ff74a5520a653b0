// TCheckBox: an Element check box showing the server's state (grayed as
// indeterminate). A click asks the server to move to the next state, as a
// desktop click would; the box changes once the answer arrives.
#include "common/QbWeb.h"

namespace {
TCheckBoxState NextState(const TCheckBox& box)
{
    switch (box.State()) {
    case cbUnchecked: return cbChecked;
    case cbChecked: return box.AllowGrayed() ? cbGrayed : cbUnchecked;
    case cbGrayed: return cbUnchecked;
    }
    return cbUnchecked;
}

struct TCheckBoxPlugin : qbw::TPluginBase<TCheckBox> {
    static constexpr std::string_view UiParts = "checkbox";
    static void Head(TCheckBox& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-checkbox id=\"" + n + "\" class=\"qbc qbcheck\" :style=\"" + n + "__sty\" :value=\"" + n +
                    "__val\" :indeterminate=\"" + n + "__opt.gray\" :disabled=\"" + n + "__opt.dis\" @change=\"" +
                    qbw::Send(x, "''", "onclick") + "\">{{" + n + "__cap}}</el-checkbox>");
    }
    static void Members(TCheckBox& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x).Text());
        m.emplace_back("opt", qbw::TObj().Bool("dis", !x.Enabled()).Bool("gray", x.State() == cbGrayed).Text());
        m.emplace_back("cap", qbw::Js(qbw::StripAccel(x.Caption())));
        m.emplace_back("val", x.Checked() ? "true" : "false");
    }
    // SetState fires OnClick when the state changes.
    static void Event(TCheckBox& x, const qbw::TEvent& e)
    {
        if (e.Kind == "onclick") x.SetState(NextState(x));
    }
};
}  // namespace

QB_COMPONENT(TCheckBoxPlugin, "TCheckBox")
