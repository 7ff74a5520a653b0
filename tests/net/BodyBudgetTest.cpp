// The pending-body budget: what bodies hold overall and per peer, and what
// happens at the bounds.
#include "net/BodyBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The rows run in order against one budget, and each row expects what the rows before it left
// behind. Row two charges 20 to body 0, which already holds 30, and nothing moves. Row four would
// take peer a to 30 + 31 = 61, past its bound of 60, so it fails and body 1 drops to 0, leaving a
// with 30. Row six would take the total to 60 + 41 = 101, past 100, although a would hold only 41.
TEST(BodyBudget, ChargesAndReleasesPerPeerAndOverall)
{
    // Bodies 0 and 1 come from peer a, body 2 from peer b.
    const TBodyLimits limits{100, 60};
    // The body index picks the peer, so bodies 0 and 1 share peer a's bound.
    const std::string peers[] = {"a", "a", "b"};
    enum TOp { Charge, Release };
    const struct {
        int Body;
        TOp Op;
        std::uint64_t Size;
        bool Ok;
        // These are the expected values after the step: the body's own holding, the total, and
        // each peer's share.
        std::uint64_t BodyHeld, Overall, ByA, ByB;
        const char* What;
    } steps[] = {
        {0, Charge, 30, true, 30, 30, 30, 0, "the first bytes"},
        {0, Charge, 20, true, 30, 30, 30, 0, "a charge never lowers what a body holds"},
        {1, Charge, 30, true, 30, 60, 60, 0, "the peer's bound reached exactly"},
        {1, Charge, 31, false, 0, 30, 30, 0, "past the peer's bound the body gives back all it held"},
        {2, Charge, 60, true, 60, 90, 30, 60, "another peer has a share of its own"},
        {0, Charge, 41, false, 0, 60, 0, 60, "past the overall bound, though within the peer's"},
        {0, Charge, 40, true, 40, 100, 40, 60, "the overall bound reached exactly"},
        {1, Charge, 1, false, 0, 100, 40, 60, "nothing left overall"},
        {2, Release, 0, true, 0, 40, 40, 0, "a release gives back all"},
        {2, Release, 0, true, 0, 40, 40, 0, "a second release gives back nothing more"},
        {0, Release, 0, true, 0, 0, 0, 0, "all given back"},
    };
    TBodyBudget budget;
    // Each body's counter is passed by reference, so Charge and Release set it themselves; all
    // three start at zero.
    std::uint64_t held[3] = {};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.What);
        // Release returns nothing to compare, so a release step is checked only through the counts
        // that follow.
        if (s.Op == Charge)
            EXPECT_EQ(budget.Charge(peers[s.Body], held[s.Body], s.Size, limits), s.Ok);
        else
            budget.Release(peers[s.Body], held[s.Body]);
        EXPECT_EQ(held[s.Body], s.BodyHeld);
        EXPECT_EQ(budget.Held(), s.Overall);
        EXPECT_EQ(budget.HeldBy("a"), s.ByA);
        EXPECT_EQ(budget.HeldBy("b"), s.ByB);
    }
}

// Default limits and {0, 0} both leave 2^41 bytes unbounded. Then only the per-peer bound is set,
// to 2^41 + 1. Growing the second body to 2^40 + 1 lands exactly on that bound. Growing it to 2^40
// + 3 would go past, so the charge fails and the body gives back everything, leaving a with the
// first body's 2^40.
TEST(BodyBudget, ZeroIsNoBoundAndEachBoundStandsAlone)
{
    TBodyBudget budget;
    std::uint64_t first = 0, second = 0;
    EXPECT_TRUE(budget.Charge("a", first, std::uint64_t(1) << 40, {}));
    EXPECT_TRUE(budget.Charge("a", second, std::uint64_t(1) << 40, {0, 0}));
    EXPECT_EQ(budget.Held(), std::uint64_t(1) << 41);
    EXPECT_TRUE(budget.Charge("a", second, (std::uint64_t(1) << 40) + 1, {0, (std::uint64_t(1) << 41) + 1}));
    EXPECT_FALSE(budget.Charge("a", second, (std::uint64_t(1) << 40) + 3, {0, (std::uint64_t(1) << 41) + 1}));
    EXPECT_EQ(budget.HeldBy("a"), std::uint64_t(1) << 40);
}

// A length fits when length + 1 stays within every non-zero bound. 99 + 1 = 100 fits a bound of
// 100 but 100 + 1 does not. {60, {50, 100}} fails on the overall 50. UINT64_MAX - 1 plus one still
// fits in 64 bits.
TEST(BodyBudget, ABodyThatCouldNeverFitIsKnownByItsLength)
{
    const struct {
        std::uint64_t Length;
        TBodyLimits Limits;
        bool Fits;
    } cases[] = {
        {99, {100, 0}, true},
        {100, {100, 0}, false}, // its buffer holds one byte more than the body
        {59, {100, 60}, true},
        {60, {100, 60}, false},
        {60, {50, 100}, false},
        {0, {1, 1}, true},
        {UINT64_MAX - 1, {0, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBodyBudget::CouldFit(c.Length, c.Limits), c.Fits)
            << c.Length << " " << c.Limits.Overall << " " << c.Limits.PerPeer;
}
