// Which texts a page of each language loads.
#include <gtest/gtest.h>

#include "UiLanguage.h"

namespace {
// Tags match on their primary subtag without regard to case, and Chinese splits by script or
// region: zh-Hans-HK reaches zh-CN and zh-hk reaches zh-TW. An unknown, three-letter, one-letter,
// empty or private-use tag gives an empty result.
TEST(UiLanguage, TagToTexts)
{
    const struct {
        const char* Tag;
        const char* Texts;
    } cases[] = {
        {"en", "en"},       {"EN", "en"},       {"en-GB", "en"},         {"de", "de"},           {"de-CH-1996", "de"},
        {"fr-CA", "fr"},    {"es-419", "es"},   {"ja", "ja"},            {"zh-CN", "zh-CN"},     {"zh", "zh-CN"},
        {"zh-SG", "zh-CN"}, {"zh-Hans-HK", "zh-CN"}, {"zh-TW", "zh-TW"}, {"zh-Hant", "zh-TW"}, {"zh-hk", "zh-TW"},
        // No texts: none.
        {"ko", ""},         {"eng", ""},        {"e", ""},               {"", ""},               {"x-en", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qbUiLanguage(c.Tag), c.Texts) << c.Tag;
    EXPECT_TRUE(qbSpeaksChinese("zh-TW"));
    EXPECT_FALSE(qbSpeaksChinese("ja"));
}
}  // namespace
