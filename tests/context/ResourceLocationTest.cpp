// Where pages take their script resources from, as config.json names it.
#include <gtest/gtest.h>

#include "ResourceLocation.h"

// Every number config.json may hold picks a source, and the source is
// written back as the number of its own kind.
TEST(ResourceLocation, ConfigNumberPicksTheSourceAndItsPrefix)
{
    const struct {
        int number;
        EResourceSource source;
        const char* prefix;
        int written;
    } cases[] = {
        {0, EResourceSource::Local, "dist/v-1", 0},
        {1, EResourceSource::Public, TResourceLocation::PublicPrefix, 1},
        {2, EResourceSource::Third, "https://cdn.example/q", 2},
        {7, EResourceSource::Third, "https://cdn.example/q", 2},
        {-1, EResourceSource::Third, "https://cdn.example/q", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        TResourceLocation resources;
        resources.SetLocalPrefix("dist/v-1");
        resources.SetThirdPrefix("https://cdn.example/q");
        resources.SetSource(qbResourceSourceFromConfig(c.number));
        EXPECT_EQ(resources.Source(), c.source);
        EXPECT_EQ(resources.Prefix(), c.prefix);
        // The page runtime is the server's own in every source.
        EXPECT_EQ(resources.LocalPrefix(), "dist/v-1");
        EXPECT_EQ(qbResourceSourceConfigNumber(resources.Source()), c.written);
    }
}
