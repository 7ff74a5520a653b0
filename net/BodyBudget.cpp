/*
 * Keeps one overall count and per-peer counts of body bytes. Each body tracks its own share in
 * held, which Charge raises and Release returns to zero.
 */
#include "BodyBudget.h"

#include <algorithm>

bool TBodyBudget::CouldFit(std::uint64_t length, const TBodyLimits& limits)
{
    // A zero bound means none, and the length must be strictly below the tighter bound; with both
    // bounds 0 the room is UINT64_MAX.
    const auto room = std::min(limits.Overall ? limits.Overall : UINT64_MAX, limits.PerPeer ? limits.PerPeer : UINT64_MAX);
    return length < room;
}

bool TBodyBudget::Charge(const std::string& peer, std::uint64_t& held, std::uint64_t size, const TBodyLimits& limits)
{
    if (size <= held)
        return true;
    const std::uint64_t more = size - held;
    if ((limits.Overall && FHeld + more > limits.Overall) ||
        (limits.PerPeer && HeldBy(peer) + more > limits.PerPeer)) {
        // A refused charge frees everything the body held, not just the extra bytes.
        Release(peer, held);
        return false;
    }
    FHeld += more;
    FByPeer[peer] += more;
    held = size;
    return true;
}

void TBodyBudget::Release(const std::string& peer, std::uint64_t& held)
{
    if (held == 0)
        return;
    FHeld -= held;
    const auto it = FByPeer.find(peer);
    if (it != FByPeer.end() && (it->second -= held) == 0)
        FByPeer.erase(it);
    held = 0;
}

std::uint64_t TBodyBudget::HeldBy(const std::string& peer) const
{
    const auto it = FByPeer.find(peer);
    return it == FByPeer.end() ? 0 : it->second;
}
