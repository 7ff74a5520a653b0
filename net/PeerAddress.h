#pragma once
// The one spelling of a peer address, the listener's and everyone's who
// compares addresses with it: an IPv4 address reached over IPv6
// ("::ffff:10.0.0.1") is spelt as IPv4, an IPv6 address in its shortest form
// ("0:0::1" is "::1").
#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>

std::string qbPeerAddressText(const boost::asio::ip::address& address);
// The same for a text, blanks around it passed over; nothing when it is no address.
std::optional<std::string> qbPeerAddressText(std::string_view text);
