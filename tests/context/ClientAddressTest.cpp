/*
 * Checks which client address a request is credited with and how a peer address list is read from
 * a JSON setting. A TPeerAddressList is built by FromSetting, which puts each entry it cannot use
 * into the caller's vector, and TTrustedProxies wraps such a list. ClientAddress takes the address
 * from the X-Forwarded-For lines only when the connecting peer is on the list; otherwise it keeps
 * the peer. The second test runs the same setting forms as the list of who may read the metrics.
 */
#include <gtest/gtest.h>

#include "ClientAddress.h"

TEST(TrustedProxies, ForwardedAddressOnlyFromATrustedPeer)
{
    std::vector<TJson> rejected;
    const TTrustedProxies proxies(
        TPeerAddressList::FromSetting(TJson::parse(R"(["10.0.0.1", "::1", "no address", 7])"), rejected));
    // The string "no address" and the number 7 are the two rejected entries; the two good
    // addresses are still kept.
    EXPECT_EQ(rejected.size(), 2u);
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
    // The failure message shows the peer and the value of the last header line, or nothing when
    // there are no header lines.
    for (const auto& c : cases)
        EXPECT_EQ(proxies.ClientAddress(c.peer, c.lines), c.client) << c.peer << " " << (c.lines.empty() ? "" : c.lines.back().Value);
}

// Who may read the metrics and which proxies are believed: one syntax.
TEST(PeerAddressList, SettingForms)
{
    struct Case {
        const char* setting;
        bool contains;  // 192.0.2.1
        std::size_t rejected;
    } cases[] = {
        {R"("192.0.2.1")", true, 0},
        {R"(["192.0.2.1"])", true, 0},
        {R"("::ffff:192.0.2.1")", true, 0},
        {R"(" 192.0.2.1 ")", true, 0},
        {R"(null)", false, 0},
        {R"([])", false, 0},
        {R"("192.0.2.0/24")", true, 0},
        {R"("192.0.3.0/24")", false, 0},
        {R"("192.0.2.0/33")", false, 1},
        {R"("::ffff:192.0.2.0/120")", false, 1},
        {R"("2001:db8::/32")", false, 0},
        {R"(["2001:db8::1/128", "192.0.2.1"])", true, 0},
        {R"(192)", false, 1},
        {R"({"a":"192.0.2.1"})", false, 1},
        {R"(["192.0.2.1", 7, "x"])", true, 2},
    };
    for (const auto& c : cases) {
        std::vector<TJson> rejected;
        const auto list = TPeerAddressList::FromSetting(TJson::parse(c.setting), rejected);
        EXPECT_EQ(list.Contains("192.0.2.1"), c.contains) << c.setting;
        EXPECT_EQ(list.Contains("::ffff:192.0.2.1"), c.contains) << c.setting;
        EXPECT_EQ(rejected.size(), c.rejected) << c.setting;
    }
    EXPECT_TRUE(TPeerAddressList::Loopback().Contains("127.0.0.5"));
    EXPECT_TRUE(TPeerAddressList::Loopback().Contains("::1"));
    EXPECT_FALSE(TPeerAddressList::Loopback().Contains("10.0.0.1"));
    EXPECT_FALSE(TPeerAddressList::Loopback().Contains("no address"));
}
