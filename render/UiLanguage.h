#pragma once
// The languages a page's own texts come in: the UI library's (the date
// picker's months and days, ...) and the page runtime's dialogs and
// notices, one script each in dist/locale/.
#include <string_view>

// Where a page loads its texts from, below the runtime's prefix; the
// placeholder is filled with the page's texts language.
inline constexpr std::string_view qbLocalePlaceholder = "[!locale!]";

// The texts language for a page language tag (see qbIsLanguageTag): the
// tag itself when there are texts for it ("de", "zh-CN"), else those of its
// language ("en-GB" has the "en" ones; Chinese in traditional characters,
// or of Taiwan, Hong Kong or Macau unless in simplified ones, has "zh-TW",
// any other "zh-CN"); empty when there are none, case ignored.
std::string_view qbUiLanguage(std::string_view tag);

// Whether the server's own texts (the console's, the log's) are Chinese for
// this texts language; English otherwise.
bool qbSpeaksChinese(std::string_view uiLanguage);
