#include "ClientAddress.h"

#include "PeerAddress.h"

#include <optional>
#include <string_view>

#include <quibo/Classes.h>

namespace {
// The value of the last header line with that name (any letter case).
std::optional<std::string_view> LastHeader(const std::vector<std::string>& headerLines, std::string_view name)
{
    for (auto it = headerLines.rbegin(); it != headerLines.rend(); ++it) {
        const std::string_view line = *it;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !SameText(line.substr(0, colon), name)) continue;
        return line.substr(colon + 1);
    }
    return std::nullopt;
}
}  // namespace

std::string TTrustedProxies::ClientAddress(const std::string& peer, const std::vector<std::string>& headerLines) const
{
    if (!Trusts(peer)) return peer;
    const auto forwarded = LastHeader(headerLines, "X-Forwarded-For");
    if (!forwarded) return peer;
    std::string_view rest = *forwarded;
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        const std::string_view item = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        if (const auto address = qbPeerAddressText(item)) return *address;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    }
    return peer;
}
