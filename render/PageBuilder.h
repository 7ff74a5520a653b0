#pragma once
// The whole page of a live form: head, body and app div, every control's
// HTML through its plug-in and the Vue application script (data, mounted
// hook). What every page shares (sending, the dialogs, the upload frame,
// recovery, the heartbeat, the shared style) is the page runtime,
// web/src/quibo.js and quibo.css, which the page loads.
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Forms.h>
#include <quibo/Graphics.h>

#include "ControlNames.h"
#include "UiLibrary.h"

// The page text, every entry followed by CR LF. The text keeps the
// placeholders [!lang!], [!caption!], [!resource!], [!runtime!], [!handle!],
// [!shuntflag!] and [!heartbeat!] (milliseconds) for the caller to fill.
// Enabled TTimer components move to the page: they are
// disabled with DesignInfo 1 (disabled ones get DesignInfo 0). Any failure
// gives the empty text; the timer changes made by then stay.
// Unnamed controls are named first, and names that are no identifier are
// told to report (see qbNameControls). With a UI library in parts, a page
// whose controls' plug-ins all name their parts loads just those.
std::string qbFormToHtml(TForm* form, const TNameReport& report = {}, const TUiLibrary* library = nullptr) noexcept;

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

// A browser resource of a page: its path below its prefix's placeholder and
// what it is to the browser ("script" or "style"). A deferred one does not
// hold the page up, so it is not worth preloading either.
struct TPageResource {
    std::string Name;
    std::string_view Kind, Placeholder;
    bool Deferred = false;
};
// What a page loads, in order: Vue, the UI library (with a library in parts,
// its base and the extras a page's controls need; without one, the whole
// library), the page's texts (named by qbLocalePlaceholder), the page
// runtime, and axios for pages' own scripts.
std::vector<TPageResource> qbPageResources(const TUiLibrary* library = nullptr, const TUiFiles& extras = {});
// What the page of form loads: with a library in parts, the base and the
// parts its plug-ins name, when they all name theirs; else the whole library.
std::vector<TPageResource> qbFormResources(TForm& form, const TUiLibrary* library);
