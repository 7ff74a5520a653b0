/*
 * Checks that qbPeerAddressText gives one text per address: mapped IPv4 turns dotted, IPv6 is
 * shortened and lower-cased, whitespace is trimmed, and bad addresses or host names give no value.
 */
#include "net/PeerAddress.h"

#include <gtest/gtest.h>

TEST(PeerAddress, OneSpellingPerAddress)
{
    struct TCase {
        const char* text;
        std::optional<std::string> spelt;
    } const cases[] = {
        {"10.0.0.1", "10.0.0.1"},
        {"::ffff:10.0.0.1", "10.0.0.1"},  // IPv4 over an IPv6 socket
        {"0:0::1", "::1"},
        {" 2001:DB8:0::1\t", "2001:db8::1"},
        {"10.0.0.256", std::nullopt},
        {"", std::nullopt},
        {"example.org", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qbPeerAddressText(std::string_view(c.text)), c.spelt);
    }
}
