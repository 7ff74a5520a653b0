/*
 * Checks how TTrustedProxies picks a client address: the setting becomes a set of proxy addresses
 * with a complaint for each entry it cannot use, and ClientAddress reads X-Forwarded-For only when
 * the connecting peer is in that set.
 */
#include <gtest/gtest.h>

#include "ClientAddress.h"

TEST(TrustedProxies, ForwardedAddressOnlyFromATrustedPeer)
{
    std::vector<std::string> complaints;
    // The two complaints come from "no address" and 7; the other two entries are kept.
    const auto proxies =
        TTrustedProxies::FromSetting(TJson::parse(R"(["10.0.0.1", "::1", "no address", 7])"), complaints);
    EXPECT_EQ(complaints.size(), 2u);
    struct Case {
        const char* peer;
        THttpFields lines;
        const char* client;
    } cases[] = {
        {"10.0.0.1", {{"X-Forwarded-For", "203.0.113.9"}}, "203.0.113.9"},
        {"10.0.0.1", {{"x-forwarded-for", "203.0.113.9"}}, "203.0.113.9"},  // any letter case
        {"10.0.0.1", {{"X-Forwarded-For", "6.6.6.6, 203.0.113.9"}}, "203.0.113.9"},  // the proxy's own is the last
        {"10.0.0.1", {{"X-Forwarded-For", "1.1.1.1"}, {"X-Forwarded-For", "2.2.2.2, 203.0.113.9"}}, "203.0.113.9"},
        {"10.0.0.1", {{"X-Forwarded-For", "2001:db8::7"}}, "2001:db8::7"},
        {"10.0.0.1", {{"X-Forwarded-For", "203.0.113.9, unknown"}}, "203.0.113.9"},  // the rightmost valid one
        {"10.0.0.1", {{"X-Forwarded-For", "garbage"}}, "10.0.0.1"},
        {"10.0.0.1", {{"X-Forwarded-For", ""}}, "10.0.0.1"},
        {"10.0.0.1", {{"X-Forwarded-For", "203.0.113.9:443"}}, "10.0.0.1"},
        {"10.0.0.1", {{"Host", "x"}}, "10.0.0.1"},  // no header
        {"10.0.0.1", {}, "10.0.0.1"},
        {"::1", {{"X-Forwarded-For", "203.0.113.9"}}, "203.0.113.9"},
        {"0:0::1", {{"X-Forwarded-For", "203.0.113.9"}}, "203.0.113.9"},  // the same address spelt otherwise
        {"10.0.0.2", {{"X-Forwarded-For", "203.0.113.9"}}, "10.0.0.2"},  // forged by an untrusted peer
        {"127.0.0.1", {{"X-Forwarded-For", "10.0.0.1"}}, "127.0.0.1"},
    };
    // Header lines are read as one list in order and the rightmost entry that parses as an address
    // wins; entries with a port or other text are skipped, and if none remains the peer itself is
    // the client. Peers compare as addresses, so 0:0::1 matches ::1, and a peer outside the set
    // gets its own address even when the header names a listed proxy.
    for (const auto& c : cases)
        EXPECT_EQ(proxies.ClientAddress(c.peer, c.lines), c.client) << c.peer << " " << (c.lines.empty() ? "" : c.lines.back().Value);
}

TEST(TrustedProxies, SettingForms)
{
    struct Case {
        const char* setting;
        bool trusted;  // 192.0.2.1 trusted
        std::size_t complaints;
    } cases[] = {
        {R"("192.0.2.1")", true, 0},
        {R"(["192.0.2.1"])", true, 0},
        {R"("::ffff:192.0.2.1")", true, 0},
        {R"(" 192.0.2.1 ")", true, 0},
        {R"(null)", false, 0},
        {R"([])", false, 0},
        {R"("192.0.2.0/24")", false, 1},
        {R"(192)", false, 1},
        {R"({"a":"192.0.2.1"})", false, 1},
    };
    // A string or a list is accepted, spaces around an address are trimmed, and an IPv4-mapped
    // form counts as the IPv4 address; null or an empty list gives no proxies and no complaint,
    // while a range, a number or an object gives one complaint.
    for (const auto& c : cases) {
        std::vector<std::string> complaints;
        const auto proxies = TTrustedProxies::FromSetting(TJson::parse(c.setting), complaints);
        EXPECT_EQ(proxies.Trusts("192.0.2.1"), c.trusted) << c.setting;
        EXPECT_EQ(complaints.size(), c.complaints) << c.setting;
    }
}
