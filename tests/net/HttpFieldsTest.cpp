// The one lookup of a request field by name.
#include "net/HttpFields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

TEST(HttpFields, LookupByNameInAnyLetterCase)
{
    const THttpFields fields{
        {"Host", "x"},
        {"Accept-Encoding", "gzip"},
        {"accept-encoding", " br;q=0.5 \t"},
        {"If-None-Match", "\"a\""},
        {"IF-NONE-MATCH", "\"b\""},
        {"X-Empty", ""},
        {"Accept-Encodings", "no"},
    };
    const struct {
        const char* Name;
        std::optional<std::string_view> First;
        std::vector<std::string_view> All;
    } cases[] = {
        {"Host", "x", {"x"}},
        {"HOST", "x", {"x"}},
        {"Accept-Encoding", "gzip", {"gzip", "br;q=0.5"}},  // every line, blanks around passed over
        {"if-none-match", "\"a\"", {"\"a\"", "\"b\""}},     // a single-valued field: its first line
        {"X-Empty", "", {""}},
        {"Accept", std::nullopt, {}},                       // a prefix of a name is not the name
        {"Hos", std::nullopt, {}},
        {"Range", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(qbHeaderValue(fields, c.Name), c.First);
        EXPECT_EQ(qbHeaderValues(fields, c.Name), c.All);
    }
    EXPECT_EQ(qbHeaderValue({}, "Host"), std::nullopt);
}
