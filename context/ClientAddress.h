#pragma once
// The client address an app sees. Behind a reverse proxy every connection
// comes from the proxy; the proxy appends the client's address to the
// X-Forwarded-For header. That header is believed only from a peer named as
// a trusted proxy: anyone else could write any address into it.
#include <string>
#include <utility>
#include <vector>

#include "HttpConnection.h"
#include "HttpFields.h"
#include "PeerAddressList.h"

class TTrustedProxies {
public:
    TTrustedProxies() = default;
    explicit TTrustedProxies(TPeerAddressList proxies) : FProxies(std::move(proxies)) {}

    bool Empty() const { return FProxies.Empty(); }
    bool Trusts(const std::string& peer) const { return FProxies.Contains(peer); }

    // The peer address, unless the peer is a trusted proxy and the last
    // X-Forwarded-For line holds a valid address: then the rightmost valid
    // one of that line, which is the one the proxy appended.
    std::string ClientAddress(const std::string& peer, const THttpFields& fields) const;
    std::string ClientAddress(const THttpConnection& client) const
    {
        return ClientAddress(client.PeerAddr(), client.RequestFields);
    }

private:
    TPeerAddressList FProxies;
};
