// TImage: an <img> whose address is bound from data, never spliced in.
#include "common/QbWeb.h"

namespace {
struct TImagePlugin : qbw::TPluginBase<TImage> {
    static constexpr std::string_view UiParts = "";
    static void Head(TImage& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        // The src binding falls back to null, so an image with no picture has no src attribute. A
        // click sends "onclick" only when opt.clk is true, which is when OnClick is assigned.
        l.push_back("<img id=\"" + n + "\" class=\"qbc qbimg\" alt=\"\" :style=\"" + n + "__sty\" :src=\"" + n +
                    "__src||null\" @click=\"" + n + "__opt.clk&&" + qbw::Send(x, "''", "onclick") + "\">");
    }
    static void Members(TImage& x, qbw::TMembers& m)
    {
        qbw::TObj style = qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::Never, .Font = false, .Replaced = true});
        // Stretch with Proportional scales the picture to fit while keeping its shape ("contain").
        // Stretch alone fills the box ("fill"). Without Stretch the picture keeps its own size
        // ("none").
        style.Str("objectFit", x.Stretch() ? (x.Proportional() ? "contain" : "fill") : "none");
        if (x.Center()) style.Str("objectPosition", "center");
        // Visibility is used rather than display, so an empty image still holds its place.
        if (x.Picture().empty()) style.Str("visibility", "hidden");
        m.emplace_back("sty", style.Text());
        m.emplace_back("opt", qbw::TObj().Bool("clk", bool(x.OnClick)).Text());
        m.emplace_back("src", qbw::Js(x.Picture()));
    }
};
}  // namespace

QB_COMPONENT(TImagePlugin, "TImage")
