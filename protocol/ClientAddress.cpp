/*
 * Works out the client address an app sees, from the connection's peer and the X-Forwarded-For
 * header. FromSetting reads the trusted proxy list from config once; ClientAddress then calls
 * Trusts on each request, and only when the peer is on that list does it read the header. Both
 * sides go through qbPeerAddressText, so addresses are compared in one spelling.
 */
#include "ClientAddress.h"

#include "PeerAddress.h"

#include <optional>
#include <string_view>

#include <quibo/Classes.h>

TTrustedProxies TTrustedProxies::FromSetting(const TJson& setting, std::vector<std::string>& complaints)
{
    TTrustedProxies proxies;
    // Non-text entries and texts that are no address are reported with their JSON text instead of
    // stopping the load.
    const auto take = [&](const TJson& entry) {
        const auto address = entry.is_string() ? qbPeerAddressText(entry.get<std::string>()) : std::nullopt;
        if (address) proxies.FAddresses.push_back(*address);
        else complaints.push_back("config.json: trustproxy " + qbJsonText(entry) + " is not an address; it is left out");
    };
    // A null setting gives an empty list without a complaint; a single value counts as one entry.
    if (setting.is_array()) {
        for (const TJson& entry : setting) take(entry);
    } else if (!setting.is_null()) {
        take(setting);
    }
    return proxies;
}

bool TTrustedProxies::Trusts(const std::string& peer) const
{
    // The peer is brought to the same spelling as the stored entries, so two spellings of one
    // address still match.
    const auto address = qbPeerAddressText(peer);
    if (!address) return false;
    for (const auto& trusted : FAddresses)
        if (trusted == *address) return true;
    return false;
}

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
    // No valid item in the last line falls back to the peer itself.
    return peer;
}
