#include "ClientAddress.h"

#include "PeerAddress.h"

#include <optional>
#include <string_view>

#include <quibo/Classes.h>

std::string TTrustedProxies::ClientAddress(const std::string& peer, const THttpFields& fields) const
{
    if (!Trusts(peer)) return peer;
    // The proxy's own entry ends the list: what stands before it came from
    // the client, so only the last line is read.
    const auto forwarded = qbHeaderValues(fields, "X-Forwarded-For");
    if (forwarded.empty()) return peer;
    std::string_view rest = forwarded.back();
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        const std::string_view item = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        if (const auto address = qbPeerAddressText(item)) return *address;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    }
    return peer;
}
