#include "PageBuilder.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include <quibo/ExtCtrls.h>

#include "ComponentRegistry.h"
#include "ControlWalk.h"
#include "PropertyBag.h"
#include "Snapshot.h"

namespace {
using TFixedEntry = std::pair<std::string_view, std::string_view>;

// The leading white space of a fixed entry, written as runs of "<n>s"
// (spaces) and "<n>t" (tabs) in order: "8s2t" is 8 spaces, then 2 tabs.
std::string Lead(std::string_view code)
{
    std::string lead;
    std::size_t count = 0;
    for (char c : code) {
        if (c >= '0' && c <= '9') {
            count = count * 10 + static_cast<std::size_t>(c - '0');
        } else {
            lead.append(count, c == 't' ? '\t' : ' ');
            count = 0;
        }
    }
    return lead;
}

// Fixed entries are laid out once per process and copied whole per page.
TPageSection Block(std::initializer_list<TFixedEntry> entries)
{
    TPageSection block;
    for (const auto& [lead, text] : entries) block.AddJoined(Lead(lead), text);
    return block;
}

// One entry of several lines, each followed by a bare CR.
TPageSection Template(std::initializer_list<std::string_view> lines)
{
    std::string entry;
    for (auto line : lines) {
        entry.append(line);
        entry += '\r';
    }
    TPageSection block;
    block.Add(entry);
    return block;
}

const TPageSection& HeadTemplate()
{
    static const TPageSection block = Template({
        "<!DOCTYPE html>",
        "<html lang=\"[!lang!]\">",
        "",
        "<head>",
        "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
        "<meta http-equiv=\"X-UA-Compatible\" content=\"ie=edge\">",
        "<title>[!caption!]</title>",
        "</head>",
    });
    return block;
}

const TPageSection& IncludeTemplate()
{
    static const TPageSection block = [] {
        std::string entry;
        for (const auto& [name, kind] : qbPageResources) {
            if (kind == "style")
                entry.append("<link rel=\"stylesheet\" type=\"text/css\" href=\"[!resource!]/").append(name).append("\" />\r");
            else
                entry.append("<script src=\"[!resource!]/").append(name).append("\" type=\"text/javascript\"></script>\r");
        }
        TPageSection section;
        section.Add(entry);
        return section;
    }();
    return block;
}

// The input-query dialog, the message box and the hidden frame that uploads
// post into. Enter in the query's one field submits its form: that answers
// OK instead of leaving the page. The message box closes (X, Esc) only
// where one of its buttons means that: message_box_escape is the answer
// closing gives, 0 for none.
const TPageSection& DialogAndFrame()
{
    static const TPageSection block = Block({
        {"8s", "<el-dialog :title=\"input_query_caption\" :visible.sync=\"input_query_visible\" >"},
        {"8s1t", "<el-form style=\"width:90%;padding-left:5%;\" @submit.native.prevent=\"processinputquery\">"},
        {"8s2t", "<el-form-item :label=\"input_query_inputname\" >"},
        {"8s3t", "<el-input v-model=\"input_query_inputdefault\" autocomplete=\"off\"></el-input>"},
        {"8s2t", "</el-form-item>"},
        {"8s1t", "</el-form>"},
        {"8s1t", "<div slot=\"footer\" class=\"dialog-footer\">"},
        {"8s2t", "<el-button @click=\"input_query_visible=false\">{{input_query_cancelcaption}}</el-button>"},
        {"8s2t", "<el-button type=\"primary\" @click=\"processinputquery\">{{input_query_okcaption}}</el-button>"},
        {"8s1t", "</div>"},
        {"8s", "</el-dialog>"},
        {"8s", "<el-dialog :title=\"message_box_caption\" :visible.sync=\"message_box_visible\" :show-close=\"message_box_escape>0\" :close-on-press-escape=\"message_box_escape>0\" :close-on-click-modal=\"false\" :before-close=\"closemessagebox\" width=\"min(420px, 92vw)\">"},
        {"8s1t", "<div style=\"display:flex;align-items:flex-start;gap:12px;\"><i v-if=\"message_box_icon\" :class=\"message_box_icon\" :style=\"{color:message_box_color,fontSize:'24px'}\"></i><span style=\"white-space:pre-wrap;word-break:break-word;line-height:24px;\">{{message_box_text}}</span></div>"},
        {"8s1t", "<div slot=\"footer\" class=\"dialog-footer\">"},
        {"8s2t", "<el-button v-for=\"(b,n) in message_box_buttons\" :key=\"b.r\" :type=\"n===0?'primary':''\" @click=\"processmessagebox(b.r)\">{{b.t}}</el-button>"},
        {"8s1t", "</div>"},
        {"8s", "</el-dialog>"},
        {"2t", "<iframe id=\"id_iframe\" name=\"upload_iframe\" style=\"display:none;\"></iframe>"},
    });
    return block;
}

// Closes the app div and opens the script up to the data object.
const TPageSection& ScriptStart()
{
    static const TPageSection block = Block({
        {"1t1s", "</div>"},
        {"4s", "<script>"},
        {"7s", "Vue.prototype.qbsetcookie = function (c_name, value, expiredays) {"},
        {"12s", "var exdate = new Date();"},
        {"12s", "exdate.setDate(exdate.getDate() + expiredays);"},
        {"12s", "document.cookie = c_name + \"=\" + escape(value) + ((expiredays == null) ? \"\" : \";expires=\" + exdate.toGMTString()); "},
        {"7s", "},"},
        // Free text for a message. escape() leaves "/" as it is, and the
        // server reads %22, %7B and %7D as the message's own quotes and
        // braces; so these go as %2F and %u00XX, which the reader undoes.
        {"7s", "Vue.prototype.qbescape = function (value) {"},
        {"12s", "return escape(value).replace(/\\//g, '%2F').replace(/%(22|7B|7D)/g, '%u00$1');"},
        {"7s", "},"},
        {"7s", "Vue.prototype.qbgetcookie = function (name) {"},
        {"12s", "var arr,reg=new RegExp(\"(^| )\"+name+\"=([^;]*)(;|$)\"); "},
        {"12s", "if(arr=document.cookie.match(reg))"},
        {"17s", "return unescape(arr[2]); "},
        {"12s", "else"},
        {"17s", "return '';"},
        {"7s", "},"},
        // Timers outlive document.open(): every one of the old page goes,
        // or the old form's heartbeat keeps its session alive for ever.
        {"7s", "Vue.prototype.qbstoptimers = function () {"},
        {"12s", "var last = window.setTimeout(function () {}, 0);"},
        {"12s", "for (var id = 1; id <= last; id++) { window.clearTimeout(id); window.clearInterval(id); }"},
        {"7s", "},"},
        // The page stops here and says why; only the user reloads it.
        {"7s", "Vue.prototype.qbgiveup = function (text) {"},
        {"12s", "if (qbnet.leaving) return;"},
        {"12s", "qbnet.leaving = true;"},
        {"12s", "this.qbstoptimers();"},
        {"12s", "if (qbnet.notice) qbnet.notice.close();"},
        {"12s", "this.$alert(text || 'The server cannot be reached.', 'Info', {confirmButtonText: 'Reload', showClose: false, type: 'warning', callback: function () { location.reload(); }});"},
        {"7s", "},"},
        // The form is gone (its server restarted): the app's address opens a
        // new session. A page that keeps coming back to this stops instead.
        {"7s", "Vue.prototype.qbrestart = function () {"},
        {"12s", "if (qbnet.leaving) return;"},
        {"12s", "var now = Date.now(), seen = [];"},
        {"12s", "try { seen = JSON.parse(sessionStorage.getItem('qbreloads') || '[]').filter(function (t) { return now - t < 60000; }); } catch (e) {}"},
        {"12s", "if (seen.length >= 3) return this.qbgiveup('This page was restarted several times in a row.');"},
        {"12s", "seen.push(now);"},
        {"12s", "try { sessionStorage.setItem('qbreloads', JSON.stringify(seen)); } catch (e) {}"},
        {"12s", "qbnet.leaving = true;"},
        {"12s", "this.qbstoptimers();"},
        {"12s", "if (qbnet.notice) qbnet.notice.close();"},
        {"12s", "this.$notify.info({title: 'Info', message: 'This page was restarted', duration: 0, showClose: false});"},
        {"12s", "window.setTimeout(function () { location.reload(); }, 1500);"},
        {"7s", "},"},
        {"1t4s", "Vue.prototype.procResp = function (data){"},
        {"2t4s", "resp = JSON.parse(decodeURIComponent(String(data))); "},
        {"2t4s", "if (resp.m === \"update\"){"},
        {"2t8s", "eval(String(resp.o));"},
        {"2t4s", "} else if (resp.m === \"showform\"){"},
        {"2t8s", "this.qbstoptimers();document.open();document.write(String(resp.o));document.close();"},
        {"2t4s", "}"},
        {"1t4s", "} "},
        // Every request of the page passes here, plug-ins' included. A gone
        // form restarts the page; a server that cannot be reached (or a
        // proxy that says so) is tried again after 1, 2, 4 and 8 s, then the
        // page gives up. A page that is leaving lets nothing settle.
        {"4s", "var qbnet = {leaving: false, notice: null};"},
        {"4s", "axios.interceptors.response.use(function (resp) {"},
        {"8s", "if (qbnet.notice) { qbnet.notice.close(); qbnet.notice = null; }"},
        {"8s", "return resp;"},
        {"4s", "}, function (error) {"},
        {"8s", "var P = Vue.prototype, resp = error.response, config = error.config, status = resp ? resp.status : 0;"},
        {"8s", "if (qbnet.leaving) return new Promise(function () {});"},
        {"8s", "if (status === 404 && resp.headers['x-quibo-session'] === 'gone') { P.qbrestart(); return new Promise(function () {}); }"},
        {"8s", "if (!config || axios.isCancel(error) || (resp && [502, 503, 504].indexOf(status) < 0)) return Promise.reject(error);"},
        {"8s", "config.qbtries = (config.qbtries || 0) + 1;"},
        {"8s", "if (config.qbtries > 4) { P.qbgiveup(); return new Promise(function () {}); }"},
        {"8s", "if (!qbnet.notice) qbnet.notice = P.$message({message: 'Reconnecting\u2026', type: 'warning', duration: 0});"},
        {"8s", "return new Promise(function (done) { window.setTimeout(done, 1000 << (config.qbtries - 1)); }).then(function () { return axios(config); });"},
        {"4s", "});"},
        {"8s", "new Vue("},
        {"3t", "{"},
        {"4t", "el: '#app',"},
        {"4t", "data: function () {"},
        {"5t", "return {"},
    });
    return block;
}

// Every request that carries a client message also sends the shuntflag
// header, the file-name and upload-done events included, and so does the
// upload itself: a proxy routes by it.
const TPageSection& MethodsStart()
{
    static const TPageSection block = Block({
        {"4t", "methods: {"},
        {"20s", "ToWebsite (e,n) {"},
        {"24s", "var aTag = document.createElement('a'); "},
        {"24s", "aTag.setAttribute('href', e);"},
        {"24s", "aTag.setAttribute('target', n);"},
        {"24s", "aTag.click();"},
        {"20s", "},"},
        {"20s", "qbInputClick (e) {"},
        {"24s", "document.getElementById(e).click();"},
        {"20s", "},"},
        {"20s", "qbInputChange (e) {"},
        {"24s", "this[e+\"__cap\"] = document.getElementById(e+\"__inp\").files[0].name;"},
        {"24s", "var sget = '{\"m\":\"event\",\"i\":[!handle!],\"c\":\"'+e+'\",\"e\":\"getfilename\",\"v\":\"'+this.qbescape(document.getElementById(e+\"__inp\").files[0].name)+'\"}';"},
        {"24s", "axios.get(sget,{headers:{shuntflag:[!shuntflag!]}})"},
        {"24s", ".then(resp =>{this.procResp(resp.data)});"},
        {"20s", "},"},
        {"20s", "filterHandler(value, row, column) {"},
        {"24s", "const property = column['property'];"},
        {"24s", "return row[property] === value;"},
        {"20s", "},"},
        {"20s", "qbInputSubmit (ipname) {"},
        {"24s", "let me=this;let formData = new FormData();"},
        {"24s", "formData.append('file', document.getElementById(ipname+\"__inp\").files[0]);"},
        {"24s", "let config = {headers: {'Content-Type': 'multipart/form-data', shuntflag: [!shuntflag!]}}"},
        {"24s", "axios.post('/upload', formData, config)"},
        {"24s", ".then(function (res) {"},
        {"28s", "var sget = '{\"m\":\"event\",\"i\":[!handle!],\"c\":\"'+ipname+'\",\"e\":\"onenddock\",\"v\":\"success\"}';"},
        {"28s", "axios.get(sget,{headers:{shuntflag:[!shuntflag!]}})"},
        {"28s", ".then(resp =>{me.procResp(resp.data)});"},
        {"24s", "})"},
        {"20s", "},"},
        {"20s", "qbInputSubmit0 (ipname) {"},
        {"24s", "document.getElementById(ipname+\"__frm\").submit();"},
        {"20s", "},"},
    });
    return block;
}

const TPageSection& MountedStart()
{
    static const TPageSection block = Block({
        {"16s", "mounted() {"},
        {"20s", "let me=this;"},
    });
    return block;
}

const TPageSection& DataEnd()
{
    static const TPageSection block = Block({
        {"5t4s", "input_query_visible:false,"},
        {"5t4s", "input_query_caption:\"Input Query\","},
        {"5t4s", "input_query_inputname:\"new\","},
        {"5t4s", "input_query_cancelcaption:\"Cancel\","},
        {"5t4s", "input_query_okcaption:\"OK\","},
        {"5t4s", "input_query_inputdefault:\"\","},
        {"5t4s", "input_query_method:\"processinputquery\","},
        {"5t4s", "message_box_visible:false,"},
        {"5t4s", "message_box_caption:\"\","},
        {"5t4s", "message_box_text:\"\","},
        {"5t4s", "message_box_icon:\"\","},
        {"5t4s", "message_box_color:\"\","},
        {"5t4s", "message_box_buttons:[],"},
        {"5t4s", "message_box_escape:0,"},
        {"5t4s", "message_box_method:\"\","},
        {"5t4s", "clientid:[!handle!],"},
        {"5t4s", "shuntflag:[!shuntflag!]"},
        {"20s", "}"},
        {"16s", "},"},
    });
    return block;
}

// Reports the scroll offset to the form's OnHelp, with the shuntflag header
// like every other message.
const TPageSection& ScrollListener()
{
    static const TPageSection block = Block({
        {"20s", "window.addEventListener('scroll', function() {"},
        {"24s", "let top = document.documentElement.scrollTop || document.body.scrollTop || window.pageYOffset;"},
        {"24s", "axios.get('{\"m\":\"event\",\"i\":[!handle!],\"c\":\"_scroll\",\"v\":\"'+top+'\"}',{headers:{shuntflag:[!shuntflag!]}})"},
        {"24s", ".then(resp =>{me.procResp(resp.data)});"},
        {"20s", "});"},
    });
    return block;
}

// Reports the screen facts to the form's OnMouseUp; os() is the bootstrap
// page's.
const TPageSection& ResizeListener()
{
    static const TPageSection block = Block({
        {"20s", "window.addEventListener("},
        {"24s", "\"onorientationchange\" in window ? \"orientationchange\" : \"resize\","},
        {"24s", "function() {"},
        {"28s", "axios.get('{\"m\":\"event\",\"i\":[!handle!],\"c\":\"_screen\",\"os\":'+os()+',\"orientation\":\"'+window.orientation+'\",\"clientwidth\":'+document.documentElement.clientWidth+',\"clientheight\":'+document.documentElement.clientHeight+',\"innerwidth\":'+window.innerWidth+',\"innerheight\":'+window.innerHeight+',\"width\":'+screen.width+',\"height\":'+screen.height+'}',{headers:{shuntflag:[!shuntflag!]}})"},
        {"28s", ".then(resp =>{me.procResp(resp.data)});"},
        {"24s", "},"},
        {"24s", "false"},
        {"20s", ");"},
    });
    return block;
}

const TPageSection& PageEnd()
{
    static const TPageSection block = Block({
        {"20s", "qbnotify(caption,text) {this.$notify.warning({ title: caption, message: text, duration: 0,showClose: false });},"},
        {"20s", "qbevent(val,compname,compvalue,compevent,handle) {"},
        {"24s", "var jo={};"},
        {"24s", "jo.m=\"event\";"},
        {"24s", "jo.i=handle;"},
        {"24s", "jo.c=compname;"},
        {"24s", "jo.v=this.qbescape(eval(compvalue))"},
        {"24s", "jo.e=compevent;"},
        {"24s", "axios.get(JSON.stringify(jo),{headers:{shuntflag:[!shuntflag!]}})"},
        {"24s", ".then(resp =>{this.procResp(resp.data)});"},
        {"20s", "},"},
        // The answer of one of the page's dialogs, back to the form.
        {"20s", "qbanswer(kind,method,value) {"},
        {"24s", "axios.get(JSON.stringify({m:\"interaction\",i:[!handle!],s:kind,t:this.qbescape(method),v:this.qbescape(value)}),{headers:{shuntflag:[!shuntflag!]}})"},
        {"24s", ".then(resp =>{this.procResp(resp.data)});"},
        {"20s", "},"},
        {"20s", "processinputquery(val) {"},
        {"24s", "this.input_query_visible = false;"},
        {"24s", "this.qbanswer(\"inputquery\",this.input_query_method,this.input_query_inputdefault);"},
        {"20s", "},"},
        {"20s", "processmessagebox(result) {"},
        {"24s", "this.message_box_visible = false;"},
        {"24s", "this.qbanswer(\"messagebox\",this.message_box_method,String(result));"},
        {"20s", "},"},
        {"20s", "closemessagebox() {"},
        {"24s", "if (this.message_box_escape > 0) this.processmessagebox(this.message_box_escape);"},
        {"20s", "},"},
        {"16s", "},"},
        {"16s", "beforeDestroy() {"},
        {"20s", "clearInterval(hearttimer);"},
        {"16s", "}"},
        {"12s", "}"},
        {"8s", "); "},
        {"4s", "</script>"},
        {"", "</body>"},
        {"", "</html>"},
    });
    return block;
}

constexpr std::string_view Indent4 = "    ";
constexpr std::string_view Indent16 = "                ";
constexpr std::string_view Indent20 = "                    ";
constexpr std::string_view Indent24 = "                        ";
constexpr std::string_view DataMemberLead = "\t\t\t\t\t    ";

// Extras: per plug-in in registry order, called once with the first owned
// component of its class.
void AddExtras(TForm& form, TPageSection& extras)
{
    std::unordered_map<std::string, TComponent*> firstOfFile;
    bool wanted = false;
    for (const auto& record : VclRegistry) wanted = wanted || record.GetExtra;
    if (!wanted) return;
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* component = form.Components(i);
        firstOfFile.try_emplace(qbPluginFileName(component->ClassName()), component);
    }
    for (const auto& record : VclRegistry) {
        if (!record.GetExtra) continue;
        const auto found = firstOfFile.find(record.FileName);
        if (found == firstOfFile.end()) continue;
        qbAddPluginLines(record.GetExtra, found->second, extras, qbExtraIndent);
    }
}

// An enabled timer runs in the page from now on, and no longer here.
void MoveTimer(TTimer& timer, TPageSection& mounted)
{
    if (!timer.Enabled()) {
        timer.SetDesignInfo(0);
        return;
    }
    const std::string& name = timer.Name();
    mounted.AddJoined(name, "__tmr = window.setInterval(function() {\r",
                      "axios.get('{\"m\":\"event\",\"i\":[!handle!],\"c\":\"", name,
                      "\"}',{headers:{shuntflag:[!shuntflag!]}})\r",
                      ".then(resp =>{me.procResp(resp.data);  })\r", "}, ", std::to_string(timer.Interval()), ");");
    timer.SetEnabled(false);
    timer.SetDesignInfo(1);
}

std::string BuildPage(TForm& form)
{
    TPageSection body, extras, data, mounted, methods;
    const std::string& name = form.Name();
    const bool transparent = form.TransparentColor();

    body.AddEntries(HeadTemplate());
    AddExtras(form, extras);
    const TJson bag = qbGetProps(&form);

    body.AddJoined("<body style=\"background-color:", qbColorToHtml(transparent ? form.TransparentColorValue() : form.Color()),
                   "\">");
    body.AddEntries(IncludeTemplate());
    body.AddEntries(extras);
    if (const TJson* head = qbJsonMember(bag, "head"); head && head->is_array())
        for (const auto& line : *head) body.Add(qbJsonAsText(line));
    body.AddJoined(Indent4, "<div id=\"app\" style=\"position:absolute;",
                   form.VertScrollBar().Visible() ? "overflow-x:hidden;overflow-y:auto;" : "overflow:hidden;",
                   transparent ? "left:0;right:0;bottom:0;margin: 0 auto;background-color:"
                               : "left:0;top:0;right:0;bottom:0;margin: 0 auto;background-color:",
                   qbColorToHtml(form.Color()), "\"",
                   transparent ? std::string(" :style=\"{top:") + name + "__top,width:" : std::string(" :style=\"{width:"),
                   name, "__wid,height:", name, "__hei}\"", " >");
    body.AddEntries(DialogAndFrame());

    data.AddEntries(ScriptStart());
    std::string height = qbGetProp(&form, "height");
    height = height.empty() ? qbFormExtent(&form, false, form.ClientHeight()) : height + "px";
    data.AddJoined(DataMemberLead, name, "__top:\"", std::to_string(form.Top()), "px\",");
    data.AddJoined(DataMemberLead, name, "__wid:\"", qbFormExtent(&form, true, form.ClientWidth()), "\",");
    data.AddJoined(DataMemberLead, name, "__hei:\"", height, "\",");

    methods.AddEntries(MethodsStart());
    mounted.AddEntries(MountedStart());

    for (int i = 0; i < form.ControlCount(); ++i) qbControlToHtml(form.Controls(i), body, data, mounted);

    // Exact class names: subclasses of either are passed over.
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* component = form.Components(i);
        const std::string className = component->ClassName();
        if (className == "TMainMenu") {
            qbMenuToHtml(component, body, data, mounted);
        } else if (className == "TTimer") {
            if (auto* timer = dynamic_cast<TTimer*>(component)) MoveTimer(*timer, mounted);
        }
    }

    data.AddEntries(DataEnd());
    body.AddEntries(data);

    if (form.OnHelp) mounted.AddEntries(ScrollListener());
    if (form.OnMouseUp) mounted.AddEntries(ResizeListener());
    mounted.AddJoined(Indent20, "let ", name, "hearttimer = window.setInterval(function() {");
    mounted.AddJoined(Indent24, "axios.get('{\"m\":\"heart\",\"i\":[!handle!]}',{headers:{shuntflag:[!shuntflag!]}})");
    mounted.AddJoined(Indent24, ".then(resp =>{me.procResp(resp.data)})");
    mounted.AddJoined(Indent24, ".catch((error) =>{clearInterval(", name, "hearttimer);me.qbgiveup();});");
    mounted.AddJoined(Indent20, "}, [!heartbeat!]);");
    mounted.AddJoined(Indent16, "},");
    body.AddEntries(mounted);

    methods.AddEntries(PageEnd());
    body.AddEntries(methods);
    return body.TakeText();
}
}  // namespace

bool qbIsLanguageTag(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t end = std::min(text.find('-', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.size() < (first ? 2u : 1u) || part.size() > 8) return false;
        for (char c : part)
            if (!letter(c) && (first || !digit(c))) return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

std::string qbColorToHtml(TColor color)
{
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    char text[8];
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X", rgb & 0xFFu, (rgb >> 8) & 0xFFu, (rgb >> 16) & 0xFFu);
    return text;
}

std::string qbFormToHtml(TForm* form, const TNameReport& report) noexcept
{
    if (!form) return {};
    try {
        qbNameControls(*form, report);
        return BuildPage(*form);
    } catch (...) {
        return {};
    }
}
