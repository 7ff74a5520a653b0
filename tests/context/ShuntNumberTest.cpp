#include <gtest/gtest.h>

#include "ShuntNumber.h"

TEST(ShuntNumbers, MintNamesTheNode)
{
    struct Case {
        std::optional<std::uint32_t> node;
        std::uint32_t tick;
        std::int32_t minted;
    } cases[] = {
        {std::nullopt, 1234567, 4567},  // no node: the running part alone
        {std::nullopt, 0xFFFFFFFFu, 7295},
        {1, 1234567, 14567},
        {2, 10000, 20000},
        {qbMaxNode, 0xFFFFFFFFu, 2147477295},  // the largest node still fits 32 signed bits
        {0, 5, 5},                             // out of range: no node
        {qbMaxNode + 1, 5, 5},
    };
    for (const auto& c : cases) {
        const TShuntNumbers numbers(c.node);
        EXPECT_EQ(numbers.Mint(c.tick), c.minted) << c.node.value_or(0) << " " << c.tick;
        EXPECT_EQ(numbers.NamesThisNode(c.minted), numbers.Node().has_value()) << c.minted;
    }
}

TEST(ShuntNumbers, PageKeepsOnlyItsOwnNodesNumber)
{
    struct Case {
        std::optional<std::uint32_t> node;
        std::int32_t requested;
        std::int32_t page;  // with the tick 98765
    } cases[] = {
        {std::nullopt, 0, 0},  // no node: every number passes as it came
        {std::nullopt, 7, 7},
        {std::nullopt, -5, -5},
        {std::nullopt, 31234, 31234},
        {3, 31234, 31234},  // this node's
        {3, 30000, 30000},
        {3, 39999, 39999},
        {3, 0, 38765},  // missing or no number
        {3, 1234, 38765},  // a number from a server without a node
        {3, 29999, 38765},  // other nodes'
        {3, 40000, 38765},
        {3, -31234, 38765},
        {qbMaxNode, 2147479999, 2147479999},
        {qbMaxNode, 2147483647, 2147478765},  // above the node's range
    };
    for (const auto& c : cases)
        EXPECT_EQ(TShuntNumbers(c.node).ForPage(c.requested, 98765), c.page) << c.node.value_or(0) << " " << c.requested;
}
