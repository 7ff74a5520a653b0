#include "BootstrapPage.h"

#include <array>

#include "PageTemplate.h"
#include "PathCoding.h"

namespace {
// Lines joined by a lone CR, none after the last. The page runtime sends the
// init with the browser's measures and writes the answer over this page.
constexpr std::array<std::string_view, 10> Lines{
    R"(<!DOCTYPE html>)",
    R"(<html lang="[!lang!]">)",
    R"(<head>)",
    R"(<meta charset="utf-8">)",
    R"(<script src="[!runtime!]/quibo.js" type="text/javascript"></script>)",
    R"(</head>)",
    R"(<body>)",
    R"(<script>qbinit('{"m":"init","url":"[!url!]","params":"[!params!]"}',[!shuntflag!]);</script>)",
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
}  // namespace

std::string qbBootstrapPage(std::string_view pathText, std::string_view paramText, std::uint32_t shunt,
                            std::string_view lang)
{
    static const std::string page = Template();
    return qbFillTemplate(page, {{"lang", lang},
                                 {"url", qbScriptStringContent(pathText)},
                                 {"params", paramText},
                                 {"shuntflag", std::to_string(shunt)}});
}
