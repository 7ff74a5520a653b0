// TButton: an Element button; a click runs OnClick. A default button is
// pressed by Enter in a one-line field of its form too, a cancel button by
// Esc anywhere on it.
#include "common/QbWeb.h"

namespace {
struct TButtonPlugin : qbw::TPluginBase<TButton> {
    static constexpr std::string_view UiParts = "button";
    static void Head(TButton& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-button id=\"" + n + "\" class=\"qbc qbbtn\" :style=\"" + n + "__sty\" :type=\"" + n +
                    "__opt.def?'primary':'default'\" :disabled=\"" + n + "__opt.dis\" :data-qbdefault=\"" + n +
                    "__opt.def&&!" + n + "__opt.dis||null\" :data-qbcancel=\"" + n + "__opt.can&&!" + n +
                    "__opt.dis||null\" @click=\"" +
                    qbw::Send(x, "''", "onclick") + "\">{{" + n + "__cap}}</el-button>");
    }
    static void Members(TButton& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.AutoSize = x.AutoSize() ? qbw::TAutoSize::Width : qbw::TAutoSize::None}).Text());
        m.emplace_back("opt", qbw::TObj().Bool("dis", !x.Enabled()).Bool("def", x.Default()).Bool("can", x.Cancel()).Text());
        m.emplace_back("cap", qbw::Js(qbw::StripAccel(x.Caption())));
    }
};
}  // namespace

QB_COMPONENT(TButtonPlugin, "TButton")
