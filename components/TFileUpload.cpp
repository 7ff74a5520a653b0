// TFileUpload: a choose button, the chosen file's name and an upload
// button. The file input and its form follow the page's upload convention
// (ids name + "__inp" / "__frm", member name + "__cap"); the upload posts
// to "/upload" (qbInputSubmit), which then sends "onenddock". A plain submit
// of the form cannot send the shuntflag header, so its action carries the
// page's number in the query, where a proxy can read it too.
#include "common/QbWeb.h"

namespace {
struct TFileUploadPlugin : qbw::TPluginBase<TFileUpload> {
    static constexpr std::string_view UiParts = "button";
    static void Head(TFileUpload& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<div id=\"" + n + "\" class=\"qbc qbup\" :style=\"" + n + "__sty\">");
        // The choice goes through qbsend rather than qbInputChange, so that
        // what OnFileChosen changes reaches the page.
        l.push_back("<form id=\"" + n +
                    "__frm\" :action=\"'/upload?shuntflag='+shuntflag\" method=\"post\" enctype=\"multipart/form-data\" target=\"upload_iframe\" "
                    "style=\"display:none\"><input type=\"file\" id=\"" + n + "__inp\" name=\"file\" "
                    "@change=\"$event.target.files.length&&(" + n + "__cap=$event.target.files[0].name," +
                    qbw::Send(x, n + "__cap", "getfilename") + ")\"></form>");
        l.push_back("<el-button size=\"small\" :disabled=\"" + n + "__opt.dis\" @click=\"qbInputClick('" + n +
                    "__inp')\">{{" + n + "__opt.pick}}</el-button>");
        l.push_back("<span class=\"qbupname\" :class=\"{qbnone:!" + n + "__cap}\">{{" + n + "__cap||" + n +
                    "__opt.none}}</span>");
        l.push_back("<el-button size=\"small\" type=\"primary\" :disabled=\"" + n + "__opt.dis||!" + n +
                    "__cap\" @click=\"qbInputSubmit('" + n + "')\">{{" + n + "__opt.up}}</el-button>");
    }
    static void Tail(TFileUpload&, qbw::TLines& l) { l.push_back("</div>"); }
    static void Members(TFileUpload& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.Back = qbw::TStyleOptions::TBack::WhenSet}).Text());
        m.emplace_back("opt", qbw::TObj()
                                  .Bool("dis", !x.Enabled())
                                  .Str("pick", qbw::StripAccel(x.Caption()))
                                  .Str("up", qbw::StripAccel(x.UploadCaption()))
                                  .Str("none", "No file chosen")
                                  .Text());
        m.emplace_back("cap", qbw::Js(x.FileName()));
    }
    static void Event(TFileUpload& x, const qbw::TEvent& e)
    {
        if (e.Kind == "getfilename") {
            // A name only: whatever a browser puts before it is dropped.
            const std::size_t cut = e.Value.find_last_of("/\\");
            x.SetFileName(cut == std::string::npos ? e.Value : e.Value.substr(cut + 1));
        } else if (e.Kind == "onenddock") {
            if (e.Value == "success") x.Uploaded();
        } else {
            x.Click();
        }
    }
};
}  // namespace

QB_COMPONENT(TFileUploadPlugin, "TFileUpload")
