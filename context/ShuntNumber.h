#pragma once
// Shunt numbers: a page sends its number with every request, so that a proxy
// in front of several servers can send the request to the server that holds
// the page's form. A server given a node number mints numbers that name it,
// node × 10000 plus a running part below 10000, and a proxy maps the leading
// digits to the server. Without a node a number is the running part alone
// and a request's own number is passed on as it came.
#include <cstdint>
#include <optional>

// The largest node whose numbers still fit a signed 32-bit integer.
inline constexpr std::uint32_t qbMaxNode = 214747;

class TShuntNumbers {
public:
    TShuntNumbers() = default;
    explicit TShuntNumbers(std::optional<std::uint32_t> node);

    std::optional<std::uint32_t> Node() const { return FNode; }
    // A fresh number from the millisecond tick.
    std::int32_t Mint(std::uint32_t tick) const;
    // Whether the number is one this node mints; never without a node.
    bool NamesThisNode(std::int32_t number) const;
    // The number a page built for a request carries: the request's own
    // unless a node is set and the number does not name it (missing, 0, no
    // number, another node's), then a fresh one.
    std::int32_t ForPage(std::int32_t requested, std::uint32_t tick) const;

private:
    std::optional<std::uint32_t> FNode;
};
