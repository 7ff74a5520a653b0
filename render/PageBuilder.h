#pragma once
// The whole page of a live form: head, body and app div, every control's
// HTML through its plug-in, the input-query dialog, the hidden upload frame
// and the Vue application script (data, mounted hook, methods).
#include <array>
#include <string>
#include <string_view>

#include <quibo/Forms.h>
#include <quibo/Graphics.h>

#include "ControlNames.h"

// The page text, every entry followed by CR LF. The text keeps the
// placeholders [!lang!], [!caption!], [!resource!], [!handle!],
// [!shuntflag!] and [!heartbeat!] (milliseconds) for the caller to fill. Enabled TTimer components move to the page: they are
// disabled with DesignInfo 1 (disabled ones get DesignInfo 0). Any failure
// gives the empty text; the timer changes made by then stay.
// Unnamed controls are named first, and names that are no identifier are
// told to report (see qbNameControls).
std::string qbFormToHtml(TForm* form, const TNameReport& report = {}) noexcept;

// The language pages declare unless config.json chooses another.
inline constexpr const char* qbDefaultPageLanguage = "zh-CN";
// Whether text can stand in a page as its language: a language subtag of 2
// to 8 letters, then subtags of 1 to 8 letters or digits, joined by "-"
// ("en", "en-GB", "zh-Hant-TW", "de-CH-1996").
bool qbIsLanguageTag(std::string_view text);

// The browser resources every page loads, below the resource prefix, and
// what each is to the browser ("script" or "style").
struct TPageResource {
    std::string_view Name, Kind;
};
inline constexpr std::array<TPageResource, 4> qbPageResources{{
    {"vue.js", "script"},
    {"index.js", "script"},
    {"axios.min.js", "script"},
    {"theme-chalk/index.css", "style"},
}};

// "#RRGGBB" in upper-case hexadecimal; system colours take their current value.
std::string qbColorToHtml(TColor color);
