#pragma once
// The whole page of a live form: head, body and app div, every control's
// HTML through its plug-in and the Vue application script (data, mounted
// hook). What every page shares (sending, the dialogs, the upload frame,
// recovery, the heartbeat, the shared style) is the page runtime,
// web/src/quibo.js and quibo.css, which the page loads.
#include <array>
#include <string>
#include <string_view>

#include <quibo/Forms.h>
#include <quibo/Graphics.h>

#include "ControlNames.h"

// The page text, every entry followed by CR LF. The text keeps the
// placeholders [!lang!], [!caption!], [!resource!], [!runtime!], [!handle!],
// [!shuntflag!] and [!heartbeat!] (milliseconds) for the caller to fill.
// Enabled TTimer components move to the page: they are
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

// Where a page loads the pinned libraries from: the resource location's
// prefix (the server's dist/, a public or a third content server).
inline constexpr std::string_view qbResourcePlaceholder = "[!resource!]";
// Where it loads the page runtime from: always this server's own dist/,
// since the runtime belongs to the server that answers the page.
inline constexpr std::string_view qbRuntimePlaceholder = "[!runtime!]";

// The browser resources every page loads, in order, what each is to the
// browser ("script" or "style") and the placeholder of its prefix.
struct TPageResource {
    std::string_view Name, Kind, Placeholder;
};
inline constexpr std::array<TPageResource, 6> qbPageResources{{
    {"vue.js", "script", qbResourcePlaceholder},
    {"index.js", "script", qbResourcePlaceholder},
    {"axios.min.js", "script", qbResourcePlaceholder},
    {"theme-chalk/index.css", "style", qbResourcePlaceholder},
    {"quibo.css", "style", qbRuntimePlaceholder},
    {"quibo.js", "script", qbRuntimePlaceholder},
}};

