/*
 * Reads the operator's peer addresses and networks into separate IPv4 and IPv6 lists and answers
 * whether a peer falls inside any of them. Each entry is first put into the one spelling
 * qbPeerAddressText gives, so the list and the peers it is asked about are compared in the same
 * form.
 */
#include "PeerAddressList.h"

#include <algorithm>

#include "PeerAddress.h"

namespace ip = boost::asio::ip;

TPeerAddressList TPeerAddressList::Loopback()
{
    TPeerAddressList list;
    list.FV4.push_back(ip::make_network_v4("127.0.0.0/8"));
    list.FV6.push_back(ip::make_network_v6("::1/128"));
    return list;
}

TPeerAddressList TPeerAddressList::FromSetting(const TJson& setting, std::vector<TJson>& rejected)
{
    TPeerAddressList list;
    const auto add = [&](const TJson& entry) {
        boost::system::error_code ec;
        if (entry.is_string()) {
            const std::string text = entry.get<std::string>();
            const auto slash = text.find('/');
            // An address alone is the network of that one address.
            const auto address = qbPeerAddressText(std::string_view(text).substr(0, slash));
            const std::string network = address ? *address + (slash == std::string::npos
                                                                  ? (address->find(':') == std::string::npos ? "/32" : "/128")
                                                                  : text.substr(slash))
                                                 : std::string();
            // The family is chosen by a colon in the built text. An unreadable address leaves it
            // empty, so it takes the IPv4 branch, fails there and is rejected.
            if (network.find(':') == std::string::npos) {
                const auto v4 = ip::make_network_v4(network, ec);
                // Returns on success, so only entries that fall through reach rejected.
                if (address && !ec) return list.FV4.push_back(v4);
            } else {
                const auto v6 = ip::make_network_v6(network, ec);
                if (address && !ec) return list.FV6.push_back(v6);
            }
        }
        rejected.push_back(entry);
    };
    // A single non-array value counts as one entry; null adds nothing and rejects nothing.
    if (setting.is_array()) std::for_each(setting.begin(), setting.end(), add);
    else if (!setting.is_null()) add(setting);
    return list;
}

bool TPeerAddressList::Contains(std::string_view peer) const
{
    const auto text = qbPeerAddressText(peer);
    boost::system::error_code ec;
    const auto address = text ? ip::make_address(*text, ec) : ip::address();
    // A peer whose address cannot be spelled or parsed matches nothing.
    if (!text || ec) return false;
    if (address.is_v4()) {
        const auto v4 = address.to_v4();
        return std::any_of(FV4.begin(), FV4.end(), [&](const auto& n) {
            return (v4.to_uint() & n.netmask().to_uint()) == n.network().to_uint();
        });
    }
    const auto bytes = address.to_v6().to_bytes();
    return std::any_of(FV6.begin(), FV6.end(), [&](const auto& n) {
        const auto net = n.network().to_bytes();
        // Compares only the first prefix_length bits, one at a time: for /64 that is bytes 0 to 7,
        // with mask 0x80 >> (bit % 8) picking the bit inside each byte.
        for (unsigned bit = 0; bit < n.prefix_length(); ++bit) {
            const unsigned mask = 0x80u >> (bit % 8);
            if ((bytes[bit / 8] & mask) != (net[bit / 8] & mask)) return false;
        }
        return true;
    });
}
