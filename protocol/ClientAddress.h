#pragma once
// The client address an app sees. Behind a reverse proxy every connection
// comes from the proxy; the proxy appends the client's address to the
// X-Forwarded-For header. That header is believed only from a peer named as
// a trusted proxy: anyone else could write any address into it.
#include <string>
#include <vector>

#include "HttpFields.h"
#include "JsonUtil.h"

class TTrustedProxies {
public:
    TTrustedProxies() = default;
    // From the setting: an address or an array of addresses (IPv4 or IPv6).
    // Entries that are no address are left out, each with a complaint.
    static TTrustedProxies FromSetting(const TJson& setting, std::vector<std::string>& complaints);

    bool Empty() const { return FAddresses.empty(); }
    bool Trusts(const std::string& peer) const;

    // The peer address, unless the peer is a trusted proxy and the last
    // X-Forwarded-For line holds a valid address: then the rightmost valid
    // one of that line, which is the one the proxy appended.
    std::string ClientAddress(const std::string& peer, const THttpFields& fields) const;

private:
    std::vector<std::string> FAddresses;  // in the one spelling of each address
};
