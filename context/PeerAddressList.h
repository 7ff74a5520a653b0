#pragma once
// Peers the operator names in config.json (who may read the metrics, which
// proxies are believed): an address or a network such as "10.0.0.0/8", or
// an array of them. A peer is matched in the one spelling of its address,
// so an IPv4 client seen through an IPv6 socket is its IPv4 address.
#include <optional>
#include <string_view>
#include <vector>

#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>

#include "JsonUtil.h"

class TPeerAddressList {
public:
    static TPeerAddressList Loopback();
    // The entries of the setting that are an address or a network; each
    // entry that is neither goes to rejected. Null gives an empty list.
    static TPeerAddressList FromSetting(const TJson& setting, std::vector<TJson>& rejected);

    bool Empty() const { return FV4.empty() && FV6.empty(); }
    bool Contains(std::string_view peer) const;

private:
    std::vector<boost::asio::ip::network_v4> FV4;
    std::vector<boost::asio::ip::network_v6> FV6;
};
