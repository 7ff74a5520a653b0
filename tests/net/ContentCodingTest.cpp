// Which stored copy a request's Accept-Encoding lines choose.
#include "net/ContentCoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ContentCoding, ChoiceFollowsTheAcceptedCodingsAndTheCopiesAtHand)
{
    using C = TContentCoding;
    const TCodingsAvailable both{true, true}, gzipOnly{true, false}, brOnly{false, true};
    struct TCase {
        std::vector<std::string> Lines;
        TCodingsAvailable Copies;
        C Expected;
    };
    const TCase cases[] = {
        {{}, both, C::Identity}, // no header: the plain file, as for clients that ask for nothing
        {{""}, both, C::Identity},
        {{"gzip"}, both, C::Gzip},
        {{"GZip"}, both, C::Gzip},
        {{"x-gzip"}, gzipOnly, C::Gzip},
        {{"br"}, both, C::Br},
        {{"gzip, deflate, br"}, both, C::Br}, // equal q: br first
        {{"br, gzip"}, gzipOnly, C::Gzip},
        {{"gzip"}, brOnly, C::Identity},
        {{"gzip;q=0"}, both, C::Identity},
        {{"gzip;q=0.0, br;q=0"}, both, C::Identity},
        {{"gzip;q=0.8, br;q=0.5"}, both, C::Gzip},
        {{"gzip ; q=1.0 ,br;q=0.999"}, both, C::Gzip},
        {{"br;q=0.5, identity"}, both, C::Identity},       // the plain file is preferred
        {{"br;q=0.5, identity;q=0.5"}, both, C::Br},       // a tie goes to the copy
        {{"identity;q=0"}, both, C::Identity},             // nothing acceptable at hand: still the file
        {{"identity;q=0, gzip;q=0.1"}, both, C::Gzip},
        {{"*"}, both, C::Br},
        {{"*;q=0.3, br;q=0"}, both, C::Gzip},
        {{"*;q=0"}, both, C::Identity},
        {{"*;q=0, gzip"}, both, C::Gzip},
        {{"compress, deflate, zstd"}, both, C::Identity},  // unknown codings
        {{"gzip;q=2"}, both, C::Identity},                 // unreadable quality allows nothing
        {{"gzip;q=0.1234"}, both, C::Identity},
        {{"gzip;q="}, both, C::Identity},
        {{"gzip;level=9"}, both, C::Gzip},                 // other parameters do not matter
        {{",, ,gzip,"}, both, C::Gzip},
        {{"gzip;q=0", "gzip"}, both, C::Gzip},             // repeated lines: the most favourable counts
        {{"deflate", "br"}, both, C::Br},
        {{"gzip", "br;q=0"}, both, C::Gzip},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& line : c.Lines) shown += "[" + line + "]";
        SCOPED_TRACE(shown + " gzip=" + std::to_string(c.Copies.Gzip) + " br=" + std::to_string(c.Copies.Br));
        std::vector<std::string_view> lines(c.Lines.begin(), c.Lines.end());
        EXPECT_EQ(ChooseContentCoding(lines, c.Copies), c.Expected);
    }
}

} // namespace
