#pragma once
// Bytes held by POST bodies still arriving, over all connections and per
// peer address. A body is charged for the buffer it holds, which grows with
// what arrives, so announcing a body costs nothing until its bytes come.
#include <cstdint>
#include <string>
#include <unordered_map>

struct TBodyLimits {
    std::uint64_t Overall = 0; // 0: no bound
    std::uint64_t PerPeer = 0; // 0: no bound
};

class TBodyBudget {
public:
    // Whether a body of this announced length could ever be held: one that
    // could not is refused before its first byte is read.
    static bool CouldFit(std::uint64_t length, const TBodyLimits& limits);

    // Raises what one body of peer holds (held) to size bytes. When that
    // would take the bytes held overall or by the peer beyond their bound,
    // the body gives back all it holds and false is the answer.
    bool Charge(const std::string& peer, std::uint64_t& held, std::uint64_t size, const TBodyLimits& limits);
    // Gives back all the body holds.
    void Release(const std::string& peer, std::uint64_t& held);

    std::uint64_t Held() const { return FHeld; }
    std::uint64_t HeldBy(const std::string& peer) const;

private:
    std::uint64_t FHeld = 0;
    std::unordered_map<std::string, std::uint64_t> FByPeer; // only peers that hold bytes
};
