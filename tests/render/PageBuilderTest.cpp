#include <gtest/gtest.h>

#include "PageBuilder.h"
#include "RenderFixture.h"
#include "Snapshot.h"

namespace {
// Expected pages are written out with three visible marks: "\t" (a backslash
// and a t) is a tab, "␠" is a space (used where a line ends in one), and a
// line ending in "⏎" ends in a bare CR. Every other line ends in CR LF.
std::string Golden(std::string_view text)
{
    if (text.starts_with('\n')) text.remove_prefix(1);
    std::string out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        EXPECT_NE(end, std::string_view::npos) << "golden text must end with a line break";
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        for (std::size_t at; (at = line.find("\\t")) != std::string::npos;) line.replace(at, 2, "\t");
        for (std::size_t at; (at = line.find("␠")) != std::string::npos;) line.replace(at, std::string_view("␠").size(), " ");
        const std::string_view cr = "⏎";
        if (line.ends_with(cr)) {
            line.resize(line.size() - cr.size());
            out += line + "\r";
        } else {
            out += line + "\r\n";
        }
    }
    return out;
}

constexpr std::string_view HeadTemplate = R"~(
<!DOCTYPE html>⏎
<html lang="[!lang!]">⏎
⏎
<head>⏎
<meta charset="utf-8">⏎
<meta name="viewport" content="width=device-width, initial-scale=1.0">⏎
<meta http-equiv="X-UA-Compatible" content="ie=edge">⏎
<title>[!caption!]</title>⏎
</head>⏎

)~";

constexpr std::string_view IncludeTemplate = R"~(
<script src="[!resource!]/vue.js" type="text/javascript"></script>⏎
<script src="[!resource!]/index.js" type="text/javascript"></script>⏎
<script src="[!resource!]/axios.min.js" type="text/javascript"></script>⏎
<link rel="stylesheet" type="text/css" href="[!resource!]/theme-chalk/index.css" />⏎

)~";

constexpr std::string_view DialogAndFrame = R"~(
        <el-dialog :title="input_query_caption" :visible.sync="input_query_visible" >
        \t<el-form style="width:90%;padding-left:5%;" @submit.native.prevent="processinputquery">
        \t\t<el-form-item :label="input_query_inputname" >
        \t\t\t<el-input v-model="input_query_inputdefault" autocomplete="off"></el-input>
        \t\t</el-form-item>
        \t</el-form>
        \t<div slot="footer" class="dialog-footer">
        \t\t<el-button @click="input_query_visible=false">{{input_query_cancelcaption}}</el-button>
        \t\t<el-button type="primary" @click="processinputquery">{{input_query_okcaption}}</el-button>
        \t</div>
        </el-dialog>
        <el-dialog :title="message_box_caption" :visible.sync="message_box_visible" :show-close="message_box_escape>0" :close-on-press-escape="message_box_escape>0" :close-on-click-modal="false" :before-close="closemessagebox" width="min(420px, 92vw)">
        \t<div style="display:flex;align-items:flex-start;gap:12px;"><i v-if="message_box_icon" :class="message_box_icon" :style="{color:message_box_color,fontSize:'24px'}"></i><span style="white-space:pre-wrap;word-break:break-word;line-height:24px;">{{message_box_text}}</span></div>
        \t<div slot="footer" class="dialog-footer">
        \t\t<el-button v-for="(b,n) in message_box_buttons" :key="b.r" :type="n===0?'primary':''" @click="processmessagebox(b.r)">{{b.t}}</el-button>
        \t</div>
        </el-dialog>
\t\t<iframe id="id_iframe" name="upload_iframe" style="display:none;"></iframe>
)~";

constexpr std::string_view ScriptStart = R"~(
\t </div>
    <script>
       Vue.prototype.qbsetcookie = function (c_name, value, expiredays) {
            var exdate = new Date();
            exdate.setDate(exdate.getDate() + expiredays);
            document.cookie = c_name + "=" + escape(value) + ((expiredays == null) ? "" : ";expires=" + exdate.toGMTString());␠
       },
       Vue.prototype.qbescape = function (value) {
            return escape(value).replace(/\//g, '%2F').replace(/%(22|7B|7D)/g, '%u00$1');
       },
       Vue.prototype.qbgetcookie = function (name) {
            var arr,reg=new RegExp("(^| )"+name+"=([^;]*)(;|$)");␠
            if(arr=document.cookie.match(reg))
                 return unescape(arr[2]);␠
            else
                 return '';
       },
       Vue.prototype.qbstoptimers = function () {
            var last = window.setTimeout(function () {}, 0);
            for (var id = 1; id <= last; id++) { window.clearTimeout(id); window.clearInterval(id); }
       },
       Vue.prototype.qbgiveup = function (text) {
            if (qbnet.leaving) return;
            qbnet.leaving = true;
            this.qbstoptimers();
            if (qbnet.notice) qbnet.notice.close();
            this.$alert(text || 'The server cannot be reached.', 'Info', {confirmButtonText: 'Reload', showClose: false, type: 'warning', callback: function () { location.reload(); }});
       },
       Vue.prototype.qbrestart = function () {
            if (qbnet.leaving) return;
            var now = Date.now(), seen = [];
            try { seen = JSON.parse(sessionStorage.getItem('qbreloads') || '[]').filter(function (t) { return now - t < 60000; }); } catch (e) {}
            if (seen.length >= 3) return this.qbgiveup('This page was restarted several times in a row.');
            seen.push(now);
            try { sessionStorage.setItem('qbreloads', JSON.stringify(seen)); } catch (e) {}
            qbnet.leaving = true;
            this.qbstoptimers();
            if (qbnet.notice) qbnet.notice.close();
            this.$notify.info({title: 'Info', message: 'This page was restarted', duration: 0, showClose: false});
            window.setTimeout(function () { location.reload(); }, 1500);
       },
\t    Vue.prototype.procResp = function (data){
\t\t    resp = JSON.parse(decodeURIComponent(String(data)));␠
\t\t    if (resp.m === "update"){
\t\t        eval(String(resp.o));
\t\t    } else if (resp.m === "showform"){
\t\t        this.qbstoptimers();document.open();document.write(String(resp.o));document.close();
\t\t    }
\t    }␠
    var qbnet = {leaving: false, notice: null};
    axios.interceptors.response.use(function (resp) {
        if (qbnet.notice) { qbnet.notice.close(); qbnet.notice = null; }
        return resp;
    }, function (error) {
        var P = Vue.prototype, resp = error.response, config = error.config, status = resp ? resp.status : 0;
        if (qbnet.leaving) return new Promise(function () {});
        if (status === 404 && resp.headers['x-quibo-session'] === 'gone') { P.qbrestart(); return new Promise(function () {}); }
        if (!config || axios.isCancel(error) || (resp && [502, 503, 504].indexOf(status) < 0)) return Promise.reject(error);
        config.qbtries = (config.qbtries || 0) + 1;
        if (config.qbtries > 4) { P.qbgiveup(); return new Promise(function () {}); }
        if (!qbnet.notice) qbnet.notice = P.$message({message: 'Reconnecting…', type: 'warning', duration: 0});
        return new Promise(function (done) { window.setTimeout(done, 1000 << (config.qbtries - 1)); }).then(function () { return axios(config); });
    });
        new Vue(
\t\t\t{
\t\t\t\tel: '#app',
\t\t\t\tdata: function () {
\t\t\t\t\treturn {
)~";

constexpr std::string_view DataEnd = R"~(
\t\t\t\t\t    input_query_visible:false,
\t\t\t\t\t    input_query_caption:"Input Query",
\t\t\t\t\t    input_query_inputname:"new",
\t\t\t\t\t    input_query_cancelcaption:"Cancel",
\t\t\t\t\t    input_query_okcaption:"OK",
\t\t\t\t\t    input_query_inputdefault:"",
\t\t\t\t\t    input_query_method:"processinputquery",
\t\t\t\t\t    message_box_visible:false,
\t\t\t\t\t    message_box_caption:"",
\t\t\t\t\t    message_box_text:"",
\t\t\t\t\t    message_box_icon:"",
\t\t\t\t\t    message_box_color:"",
\t\t\t\t\t    message_box_buttons:[],
\t\t\t\t\t    message_box_escape:0,
\t\t\t\t\t    message_box_method:"",
\t\t\t\t\t    clientid:[!handle!],
\t\t\t\t\t    shuntflag:[!shuntflag!]
                    }
                },
                mounted() {
                    let me=this;
)~";

// Both listeners send the shuntflag header.
constexpr std::string_view ScrollListener = R"~(
                    window.addEventListener('scroll', function() {
                        let top = document.documentElement.scrollTop || document.body.scrollTop || window.pageYOffset;
                        axios.get('{"m":"event","i":[!handle!],"c":"_scroll","v":"'+top+'"}',{headers:{shuntflag:[!shuntflag!]}})
                        .then(resp =>{me.procResp(resp.data)});
                    });
)~";

constexpr std::string_view ResizeListener = R"~(
                    window.addEventListener(
                        "onorientationchange" in window ? "orientationchange" : "resize",
                        function() {
                            axios.get('{"m":"event","i":[!handle!],"c":"_screen","os":'+os()+',"orientation":"'+window.orientation+'","clientwidth":'+document.documentElement.clientWidth+',"clientheight":'+document.documentElement.clientHeight+',"innerwidth":'+window.innerWidth+',"innerheight":'+window.innerHeight+',"width":'+screen.width+',"height":'+screen.height+'}',{headers:{shuntflag:[!shuntflag!]}})
                            .then(resp =>{me.procResp(resp.data)});
                        },
                        false
                    );
)~";

constexpr std::string_view HeartbeatOfForm1 = R"~(
                    let Form1hearttimer = window.setInterval(function() {
                        axios.get('{"m":"heart","i":[!handle!]}',{headers:{shuntflag:[!shuntflag!]}})
                        .then(resp =>{me.procResp(resp.data)})
                        .catch((error) =>{clearInterval(Form1hearttimer);me.qbgiveup();});
                    }, [!heartbeat!]);
                },
)~";

// The upload, its file-name and upload-done events send the shuntflag header
// too, and the replies of both events are applied.
constexpr std::string_view Methods = R"~(
\t\t\t\tmethods: {
                    ToWebsite (e,n) {
                        var aTag = document.createElement('a');␠
                        aTag.setAttribute('href', e);
                        aTag.setAttribute('target', n);
                        aTag.click();
                    },
                    qbInputClick (e) {
                        document.getElementById(e).click();
                    },
                    qbInputChange (e) {
                        this[e+"__cap"] = document.getElementById(e+"__inp").files[0].name;
                        var sget = '{"m":"event","i":[!handle!],"c":"'+e+'","e":"getfilename","v":"'+this.qbescape(document.getElementById(e+"__inp").files[0].name)+'"}';
                        axios.get(sget,{headers:{shuntflag:[!shuntflag!]}})
                        .then(resp =>{this.procResp(resp.data)});
                    },
                    filterHandler(value, row, column) {
                        const property = column['property'];
                        return row[property] === value;
                    },
                    qbInputSubmit (ipname) {
                        let me=this;let formData = new FormData();
                        formData.append('file', document.getElementById(ipname+"__inp").files[0]);
                        let config = {headers: {'Content-Type': 'multipart/form-data', shuntflag: [!shuntflag!]}}
                        axios.post('/upload', formData, config)
                        .then(function (res) {
                            var sget = '{"m":"event","i":[!handle!],"c":"'+ipname+'","e":"onenddock","v":"success"}';
                            axios.get(sget,{headers:{shuntflag:[!shuntflag!]}})
                            .then(resp =>{me.procResp(resp.data)});
                        })
                    },
                    qbInputSubmit0 (ipname) {
                        document.getElementById(ipname+"__frm").submit();
                    },
                    qbnotify(caption,text) {this.$notify.warning({ title: caption, message: text, duration: 0,showClose: false });},
                    qbevent(val,compname,compvalue,compevent,handle) {
                        var jo={};
                        jo.m="event";
                        jo.i=handle;
                        jo.c=compname;
                        jo.v=this.qbescape(eval(compvalue))
                        jo.e=compevent;
                        axios.get(JSON.stringify(jo),{headers:{shuntflag:[!shuntflag!]}})
                        .then(resp =>{this.procResp(resp.data)});
                    },
                    qbanswer(kind,method,value) {
                        axios.get(JSON.stringify({m:"interaction",i:[!handle!],s:kind,t:this.qbescape(method),v:this.qbescape(value)}),{headers:{shuntflag:[!shuntflag!]}})
                        .then(resp =>{this.procResp(resp.data)});
                    },
                    processinputquery(val) {
                        this.input_query_visible = false;
                        this.qbanswer("inputquery",this.input_query_method,this.input_query_inputdefault);
                    },
                    processmessagebox(result) {
                        this.message_box_visible = false;
                        this.qbanswer("messagebox",this.message_box_method,String(result));
                    },
                    closemessagebox() {
                        if (this.message_box_escape > 0) this.processmessagebox(this.message_box_escape);
                    },
                },
                beforeDestroy() {
                    clearInterval(hearttimer);
                }
            }
        );␠
    </script>
</body>
</html>
)~";

// The variable parts of the page of a form named Form1, in golden notation.
struct TExpectedPage {
    std::string BodyColor = "#F0F0F0";
    std::string Extras;
    std::string HeadLines;
    std::string AppDiv =
        R"~(    <div id="app" style="position:absolute;overflow-x:hidden;overflow-y:auto;left:0;top:0;right:0;bottom:0;margin: 0 auto;background-color:#F0F0F0" :style="{width:Form1__wid,height:Form1__hei}" >)~";
    std::string Controls;  // body lines of controls and menus
    std::string Top = "0", Width = "640", Height = "480";
    std::string Data;     // data lines of controls and menus
    std::string Mounted;  // mounted lines of controls, then timers
    bool Scroll = false, Resize = false;

    std::string Text() const
    {
        std::string page = Golden(HeadTemplate);
        page += Golden("<body style=\"background-color:" + BodyColor + "\">\n");
        page += Golden(IncludeTemplate) + Golden(Extras) + Golden(HeadLines) + Golden(AppDiv + "\n");
        page += Golden(DialogAndFrame) + Golden(Controls) + Golden(ScriptStart);
        page += Golden("\\t\\t\\t\\t\\t    Form1__top:\"" + Top + "px\",\n");
        page += Golden("\\t\\t\\t\\t\\t    Form1__wid:\"" + Width + "px\",\n");
        page += Golden("\\t\\t\\t\\t\\t    Form1__hei:\"" + Height + "px\",\n");
        page += Golden(Data) + Golden(DataEnd) + Golden(Mounted);
        if (Scroll) page += Golden(ScrollListener);
        if (Resize) page += Golden(ResizeListener);
        return page + Golden(HeartbeatOfForm1) + Golden(Methods);
    }
};

class PageBuilder : public RenderTest {
protected:
    PageBuilder() { FForm.SetName("Form1"); }
    TForm FForm{nullptr};
};
}  // namespace

TEST_F(PageBuilder, EmptyFormGivesTheFixedPage)
{
    const std::string page = qbFormToHtml(&FForm);
    EXPECT_EQ(page, TExpectedPage{}.Text());
    EXPECT_TRUE(page.ends_with("</html>\r\n"));
}

// Extras come once per plug-in, in registry order, from owned components of
// the plug-in's exact class; the label's plug-in has none.
TEST_F(PageBuilder, PanelWithButtonAndLabel)
{
    auto* panel = Make<TPanel>(&FForm, &FForm, "Panel1", "P");
    Make<TButton>(&FForm, panel, "Button1", "OK");
    Make<TLabel>(&FForm, panel, "Label1", "Hi");
    Make<TButton>(&FForm, &FForm, "Button2", "Go");

    TExpectedPage expected;
    expected.Extras = R"~(
    <!-- extra TButton -->
    <!-- extra TPanel -->
)~";
    expected.Controls = R"~(
        <div id="Panel1">
        <div id="Button1">
        </div><!-- Button1 -->
        <span id="Label1"></span>
        </div><!-- Panel1 -->
        <div id="Button2">
        </div><!-- Button2 -->
)~";
    expected.Data = R"~(
                        Button1__caption: "OK",
                        Label1__caption: "Hi",
                        Panel1__caption: "P",
                        Button2__caption: "Go",
)~";
    expected.Mounted = R"~(
                        // mounted Button1
                        // mounted Panel1
                        // mounted Button2
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

// The menu's lines follow every control's, whatever the component order.
TEST_F(PageBuilder, MainMenuAfterTheControls)
{
    Make<TMainMenu>(&FForm, nullptr, "MainMenu1");
    Make<TButton>(&FForm, &FForm, "Button1", "OK");

    TExpectedPage expected;
    expected.Extras = R"~(
    <!-- extra TButton -->
    <!-- extra TMainMenu -->
)~";
    expected.Controls = R"~(
        <div id="Button1">
        </div><!-- Button1 -->
        <div id="MainMenu1">
        </div><!-- MainMenu1 -->
)~";
    expected.Data = R"~(
                        Button1__caption: "OK",
                        MainMenu1__caption: "",
)~";
    expected.Mounted = R"~(
                        // mounted Button1
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

namespace {
class TMyTimer : public TTimer {
    QB_CLASS(TMyTimer, TTimer)
    using TTimer::TTimer;
};
}  // namespace

// Enabled timers move into the page once; the server-side timer stops.
TEST_F(PageBuilder, TimersMoveToThePageOnce)
{
    auto* timer1 = Make<TTimer>(&FForm, nullptr, "Timer1");
    timer1->SetInterval(1000);
    auto* timer2 = Make<TTimer>(&FForm, nullptr, "Timer2");
    timer2->SetEnabled(false);
    timer2->SetDesignInfo(5);
    auto* subclassed = Make<TMyTimer>(&FForm, nullptr, "Timer3");
    subclassed->SetDesignInfo(5);

    TExpectedPage expected;
    expected.Extras = R"~(
    <!-- extra TTimer -->
)~";
    expected.Mounted = R"~(
Timer1__tmr = window.setInterval(function() {⏎
axios.get('{"m":"event","i":[!handle!],"c":"Timer1"}',{headers:{shuntflag:[!shuntflag!]}})⏎
.then(resp =>{me.procResp(resp.data);  })⏎
}, 1000);
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    EXPECT_FALSE(timer1->Enabled());
    EXPECT_EQ(timer1->DesignInfo(), 1);
    EXPECT_EQ(timer2->DesignInfo(), 0);
    EXPECT_TRUE(subclassed->Enabled());
    EXPECT_EQ(subclassed->DesignInfo(), 5);

    expected.Mounted.clear();
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    EXPECT_EQ(timer1->DesignInfo(), 0);
}

TEST_F(PageBuilder, TransparentColorPlacesTheAppDivAtTheFormsTop)
{
    FForm.SetTransparentColor(true);
    FForm.SetTransparentColorValue(clWhite);
    FForm.SetColor(clRed);
    FForm.VertScrollBar().SetVisible(false);
    FForm.SetTop(30);
    FForm.SetClientWidth(320);

    TExpectedPage expected;
    expected.BodyColor = "#FFFFFF";
    expected.AppDiv =
        R"~(    <div id="app" style="position:absolute;overflow:hidden;left:0;right:0;bottom:0;margin: 0 auto;background-color:#FF0000" :style="{top:Form1__top,width:Form1__wid,height:Form1__hei}" >)~";
    expected.Top = "30";
    expected.Width = "320";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

TEST_F(PageBuilder, OpaqueFormUsesItsColourForBodyAndAppDiv)
{
    FForm.SetTransparentColorValue(clWhite);
    FForm.SetColor(clBlue);
    FForm.VertScrollBar().SetVisible(false);

    TExpectedPage expected;
    expected.BodyColor = "#0000FF";
    expected.AppDiv =
        R"~(    <div id="app" style="position:absolute;overflow:hidden;left:0;top:0;right:0;bottom:0;margin: 0 auto;background-color:#0000FF" :style="{width:Form1__wid,height:Form1__hei}" >)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

TEST_F(PageBuilder, ListenersFollowTheAssignedHooks)
{
    const struct {
        bool Help, MouseUp;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "OnHelp " << c.Help << ", OnMouseUp " << c.MouseUp);
        FForm.OnHelp = nullptr;
        FForm.OnMouseUp = nullptr;
        if (c.Help) FForm.OnHelp = [](std::uint16_t, std::intptr_t, bool&) { return true; };
        if (c.MouseUp) FForm.OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) {};

        TExpectedPage expected;
        expected.Scroll = c.Help;
        expected.Resize = c.MouseUp;
        EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    }
}

// "head" is found whatever its case; "height" only spelt exactly, and from
// any Hint that holds an object.
TEST_F(PageBuilder, PropertyBagGivesHeadLinesAndHeight)
{
    const struct {
        const char* Hint;
        const char* HeadLines;
        const char* Height;
    } cases[] = {
        {R"~({"os":"1","head":["<link rel=\"icon\" href=\"a.ico\">","  <style>p{}</style>"],"height":"600"})~",
         "<link rel=\"icon\" href=\"a.ico\">\n  <style>p{}</style>\n", "600"},
        {R"~({"HEAD":["x",7,null],"Height":"600"})~", "x\n7\n\n", "480"},
        {R"~({"height":"100%"})~", "", "100%"},
        {R"~({"head":"<meta>","height":""})~", "", "480"},
        {R"~( {"head":["x"],"height":"600"})~", "", "600"},
        {"plain text", "", "480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hint);
        FForm.SetHint(c.Hint);
        TExpectedPage expected;
        expected.HeadLines = c.HeadLines;
        expected.Height = c.Height;
        EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
    }
}

// A form aligned to the page takes the window's width or height: its
// members read "auto" there, in the page and in the geometry of every
// update; an app's own page height still wins.
TEST_F(PageBuilder, AlignedFormTakesTheWindowsExtent)
{
    FForm.SetBorderStyle(bsNone);
    const struct {
        TAlign Align;
        const char* Hint;
        const char* Width;
        const char* Height;
    } cases[] = {
        {alNone, "", "640px", "480px"},   {alCustom, "", "640px", "480px"}, {alTop, "", "auto", "480px"},
        {alBottom, "", "auto", "480px"}, {alLeft, "", "640px", "auto"},    {alRight, "", "640px", "auto"},
        {alClient, "", "auto", "auto"},  {alClient, R"({"height":"600"})", "auto", "600px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Align));
        FForm.SetAlign(c.Align);
        FForm.SetHint(c.Hint);
        const std::string page = qbFormToHtml(&FForm);
        EXPECT_NE(page.find(std::string("Form1__wid:\"") + c.Width + "\",\r\n"), std::string::npos);
        EXPECT_NE(page.find(std::string("Form1__hei:\"") + c.Height + "\",\r\n"), std::string::npos);
        TSnapshot geometry;
        qbAddGeometryLines(&FForm, geometry);
        ASSERT_EQ(geometry.size(), 3u);
        EXPECT_EQ(geometry[1], std::string("this.Form1__wid=\"") + c.Width + "\";");
        if (!*c.Hint) {
            EXPECT_EQ(geometry[2], std::string("this.Form1__hei=\"") + c.Height + "\";");
        }
    }
}

TEST_F(PageBuilder, EmbeddedFormClassIsRenderedByTheFormPlugin)
{
    auto* embedded = Make<TForm2>(&FForm, &FForm, "Form2", "Inner");
    Make<TButton>(&FForm, embedded, "Button1", "OK");

    TExpectedPage expected;
    expected.Extras = R"~(
    <!-- extra TButton -->
)~";
    expected.Controls = R"~(
        <div id="Form2">
        <div id="Button1">
        </div><!-- Button1 -->
        </div><!-- Form2 -->
)~";
    expected.Data = R"~(
                        Button1__caption: "OK",
                        Form2__caption: "Inner",
)~";
    expected.Mounted = R"~(
                        // mounted Button1
                        // mounted Form2
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

TEST_F(PageBuilder, FragmentThatIsNotJsonAtTheTopGivesTheEmptyPage)
{
    Make<TButton>(&FForm, &FForm, "Button1", "OK");
    Make<TEcho>(&FForm, &FForm, "Echo1", "<p>");
    EXPECT_EQ(qbFormToHtml(&FForm), "");
    EXPECT_EQ(qbFormToHtml(nullptr), "");
}

// Inside a container the failing child costs only its later siblings.
TEST_F(PageBuilder, FragmentThatIsNotJsonInsideAPanelSkipsTheRestOfItsChildren)
{
    Make<TButton>(&FForm, &FForm, "Button1", "OK");
    auto* panel = Make<TPanel>(&FForm, &FForm, "Panel1", "P");
    Make<TEcho>(&FForm, panel, "Echo1", "<p>");
    Make<TButton>(&FForm, panel, "Button2", "Skipped");

    TExpectedPage expected;
    expected.Extras = R"~(
    <!-- extra TButton -->
    <!-- extra TPanel -->
)~";
    expected.Controls = R"~(
        <div id="Button1">
        </div><!-- Button1 -->
        <div id="Panel1">
        </div><!-- Panel1 -->
)~";
    expected.Data = R"~(
                        Button1__caption: "OK",
                        Panel1__caption: "P",
)~";
    expected.Mounted = R"~(
                        // mounted Button1
                        // mounted Panel1
)~";
    EXPECT_EQ(qbFormToHtml(&FForm), expected.Text());
}

TEST(ColorToHtml, WritesRedGreenBlueInUpperCaseHex)
{
    const std::pair<TColor, const char*> cases[] = {
        {clRed, "#FF0000"}, {clBlue, "#0000FF"}, {0x0A0B0C, "#0C0B0A"}, {0xABCDEF, "#EFCDAB"},
        {clBlack, "#000000"}, {clBtnFace, "#F0F0F0"}, {clHighlight, "#0078D7"},
    };
    for (const auto& [color, text] : cases) EXPECT_EQ(qbColorToHtml(color), text) << std::hex << color;
}

TEST(LanguageTag, AcceptsTagsAndRefusesWhatCannotStandInThePage)
{
    const struct {
        std::string_view text;
        bool tag;
    } cases[] = {
        {"en", true},          {"zh-CN", true},       {"zh-Hant-TW", true},  {"de-CH-1996", true},
        {"EN-gb", true},       {"", false},           {"e", false},          {"en-", false},
        {"-en", false},        {"en--GB", false},     {"en_GB", false},      {"e1", false},
        {"en-GB\"", false},    {"en GB", false},      {"abcdefghi", false},  {"en-123456789", false},
        {"\"><script>", false}, {"zh-CN\r\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qbIsLanguageTag(c.text), c.tag) << c.text;
}
