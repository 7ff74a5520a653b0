#include "ShuntNumber.h"

namespace {
constexpr std::uint32_t kRunningPart = 10000;
}

TShuntNumbers::TShuntNumbers(std::optional<std::uint32_t> node)
{
    // A node out of range would mint numbers that wrap; such a server has none.
    if (node && *node >= 1 && *node <= qbMaxNode) FNode = node;
}

std::int32_t TShuntNumbers::Mint(std::uint32_t tick) const
{
    const std::uint32_t running = tick % kRunningPart;
    return static_cast<std::int32_t>(FNode ? *FNode * kRunningPart + running : running);
}

bool TShuntNumbers::NamesThisNode(std::int32_t number) const
{
    return FNode && number > 0 && static_cast<std::uint32_t>(number) / kRunningPart == *FNode;
}

std::int32_t TShuntNumbers::ForPage(std::int32_t requested, std::uint32_t tick) const
{
    if (!FNode || NamesThisNode(requested)) return requested;
    return Mint(tick);
}
