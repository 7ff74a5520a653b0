/*
 * Gives one textual spelling for a peer address, from a socket address or from text.
 */
#include "PeerAddress.h"

std::string qbPeerAddressText(const boost::asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

std::optional<std::string> qbPeerAddressText(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(std::string(text), error);
    if (error) return std::nullopt;
    // Goes through the address overload so parsed text and socket addresses come out spelt alike.
    return qbPeerAddressText(address);
}
