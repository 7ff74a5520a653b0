/*
 * Maps a language tag to one of the entries of Languages. It tries the whole tag first, then
 * Chinese script and region subtags, then the primary subtag alone.
 */
#include "UiLanguage.h"

#include <quibo/Classes.h>

namespace {
constexpr std::string_view Languages[] = {"en", "zh-CN", "zh-TW", "de", "fr", "es", "ja"};

// Whether one of the subtags after the first is subtag, case ignored.
bool HasSubtag(std::string_view tag, std::string_view subtag)
{
    // start moves from one '-' to the next, so "zh-Hant-TW" checks "Hant" and then "TW".
    for (std::size_t start = tag.find('-'); start != std::string_view::npos;) {
        const std::size_t end = tag.find('-', start + 1);
        if (SameText(tag.substr(start + 1, end == std::string_view::npos ? end : end - start - 1), subtag)) return true;
        start = end;
    }
    return false;
}
}  // namespace

std::string_view qbUiLanguage(std::string_view tag)
{
    for (std::string_view language : Languages)
        if (SameText(language, tag)) return language;
    const std::string_view primary = tag.substr(0, tag.find('-'));
    if (SameText(primary, "zh")) {
        // A simplified script wins over any region: "zh-Hans-TW" gives "zh-CN".
        if (HasSubtag(tag, "hans")) return "zh-CN";
        for (std::string_view traditional : {"hant", "tw", "hk", "mo"})
            if (HasSubtag(tag, traditional)) return "zh-TW";
        return "zh-CN";
    }
    for (std::string_view language : Languages)
        if (SameText(language, primary)) return language;
    // For example, "pt-BR" matches neither the whole tag nor "pt" and gives empty.
    return {};
}

bool qbSpeaksChinese(std::string_view uiLanguage)
{
    return uiLanguage.starts_with("zh");
}
