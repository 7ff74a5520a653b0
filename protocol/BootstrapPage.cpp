#include "BootstrapPage.h"

#include <array>

#include "PathCoding.h"

namespace {
// Lines joined by a lone CR, none after the last. The first init names the
// page's number; one that finds no server (or a proxy's or a draining
// server's refusal) is sent again without it, so that any server may take
// it, after 1, 2, 4 and 8 s.
constexpr std::array<std::string_view, 52> Lines{
    R"(<!DOCTYPE html>)",
    R"(<html lang="%s">)",
    R"(<head>)",
    R"(<meta charset="utf-8">)",
    R"(<script src="[!resource!]/axios.min.js" type="text/javascript"></script>)",
    R"(</head>)",
    R"(<body>)",
    R"(<script>)",
    R"(var os = function (){)",
    R"(var ua = navigator.userAgent,)",
    R"(isWindowsPhone = /(?:Windows Phone)/.test(ua),)",
    R"(isSymbian = /(?:SymbianOS)/.test(ua) || isWindowsPhone,)",
    R"(isAndroid = /(?:Android)/.test(ua),)",
    R"(isFireFox = /(?:Firefox)/.test(ua),)",
    R"(isChrome = /(?:Chrome|CriOS)/.test(ua), )",
    R"(isTablet = /(?:iPad|PlayBook)/.test(ua) || (isAndroid && !/(?:Mobile)/.test(ua)) || (isFireFox && /(?:Tablet)/.test(ua)),)",
    R"(isPhone = /(?:iPhone)/.test(ua) && !isTablet,)",
    R"(isPc = !isPhone && !isAndroid && !isSymbian;)",
    R"(if (isPc) {)",
    R"(return 1;)",
    R"(} else if (isAndroid){)",
    R"(return 2;)",
    R"(} else if (isPhone){)",
    R"(return 3;)",
    R"(} else if (isTablet){)",
    R"(return 4;)",
    R"(} else {)",
    R"(return 0;)",
    R"(})",
    R"(})",
    R"(var qbtries = 0;)",
    R"(var qbinit = function (headers) {)",
    R"(axios.get('{"m":"init","url":"%s","params":"%s","os":'+os()+',"clientwidth":'+document.documentElement.clientWidth+',"clientheight":'+document.documentElement.clientHeight+',"bodywidth":'+document.body.clientWidth+',"bodyheight":'+document.body.clientHeight+',"innerwidth":'+window.innerWidth+',"innerheight":'+window.innerHeight+',"screenwidth":'+window.screen.width+',"screenheight":'+window.screen.height+',"availwidth":'+window.screen.availWidth+',"availheight":'+window.screen.availHeight+',"availheight":'+window.screen.availHeight+',"devicepixelratio":'+window.devicePixelRatio+',"orientation":"'+window.orientation+'"}',{headers:headers}))",
    R"(.then(function (resp) {)",
    R"(resp1 = JSON.parse(decodeURIComponent(String(resp.data)));)",
    R"(if (resp1.m == "html"){)",
    R"(document.write(String(resp1.o));)",
    R"(document.close();)",
    R"(}else {console.log("resp.data error!")};)",
    R"(}))",
    R"(.catch(function (error) {)",
    R"(console.log(error); )",
    R"(var status = error.isAxiosError ? (error.response ? error.response.status : 0) : -1;)",
    R"(if ([0, 502, 503, 504].indexOf(status) < 0) return;)",
    R"(if (++qbtries <= 4) setTimeout(function () { qbinit({}); }, 1000 * Math.pow(2, qbtries - 1));)",
    R"~(else document.body.innerHTML = '<p>The server cannot be reached.</p><button onclick="location.reload()">Reload</button>';)~",
    R"(});)",
    R"(};)",
    R"(qbinit({shuntflag:%d});)",
    R"(</script>)",
    R"(</body>)",
    R"(</html>)",
};

std::string Template()
{
    std::string text;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (i) text += '\r';
        text += Lines[i];
    }
    return text;
}

void ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view value, std::size_t& from)
{
    const auto pos = text.find(placeholder, from);
    text.replace(pos, placeholder.size(), value);
    from = pos + value.size();
}
}  // namespace

std::string qbBootstrapPage(std::string_view pathText, std::string_view paramText, std::uint32_t shunt,
                            std::string_view lang)
{
    static const std::string page = Template();
    std::string text = page;
    std::size_t from = 0;
    ReplaceFirst(text, "%s", lang, from);
    ReplaceFirst(text, "%s", qbScriptStringContent(pathText), from);
    ReplaceFirst(text, "%s", paramText, from);
    ReplaceFirst(text, "%d", std::to_string(shunt), from);
    return text;
}
