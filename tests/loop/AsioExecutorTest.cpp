/*
 * Checks TAsioExecutor as an event loop: tasks posted from another thread run on the loop thread
 * in posting order, one-shot and periodic timers fire as set, and KillTimer stops them, even from
 * inside a tick. ProcessMessages runs ready work while a task is still running, and exceptions
 * from tasks, timers or raw completions posted to its context do not end the loop. Each test runs
 * the loop on the test thread through RunWithWatchdog, and a loop can be run again after Stop.
 */
#include "loop/AsioExecutor.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Each test runs the loop on the test thread; a watchdog ends a test that
// would otherwise wait forever.
class AsioExecutorTest : public ::testing::Test {
protected:
    void RunWithWatchdog()
    {
        // A five-second one-shot timer that stops the loop and records the timeout; it is killed
        // once Run returns, so in RunsAgainAfterStop a watchdog from an earlier round never stops
        // a later one.
        auto watchdog = Core.SetTimer(5s, false, [this] {
            TimedOut = true;
            Core.Stop();
        });
        Core.Run();
        Core.KillTimer(watchdog);
        EXPECT_FALSE(TimedOut) << "the loop was ended by the watchdog";
    }

    TAsioExecutor Core;
    bool TimedOut = false;
};

TEST_F(AsioExecutorTest, PostsFromOtherThreadsRunOnTheLoopThreadInOrder)
{
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            Core.Post([&, i] {
                seen.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        // Posted after the hundred tasks, so with posting order kept the loop stops only once all
        // of them have run.
        Core.Post([&] { Core.Stop(); });
    });
    RunWithWatchdog();
    poster.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(AsioExecutorTest, TimersFireAsToldAndKillTimerStopsThem)
{
    int oneShot = 0, periodic = 0, killedEarly = 0;
    // Declared before the timer is set, so the tick lambda reads it by reference and can kill its
    // own timer.
    TExecutor::TTimerId periodicId = 0;
    auto first = Core.SetTimer(1ms, false, [&] { ++oneShot; });
    auto killed = Core.SetTimer(20ms, false, [&] { ++killedEarly; });
    periodicId = Core.SetTimer(2ms, true, [&] {
        if (++periodic == 5) {
            Core.KillTimer(periodicId); // from inside its own tick
            // Give a wrongly surviving timer room to tick again before stopping.
            Core.SetTimer(50ms, false, [&] { Core.Stop(); });
        }
    });
    // Ids are nonzero and distinct.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, killed);
    EXPECT_NE(killed, periodicId);
    Core.KillTimer(killed);
    // Killing an id twice, or one never handed out, must not disturb the other timers.
    Core.KillTimer(killed);     // twice
    Core.KillTimer(first + 1000); // unknown
    RunWithWatchdog();
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(periodic, 5);
    EXPECT_EQ(killedEarly, 0);
}

TEST_F(AsioExecutorTest, ProcessMessagesRunsReadyWorkInsideATask)
{
    std::vector<std::string> order;
    Core.Post([&] {
        order.push_back("outer begins");
        Core.Post([&] { order.push_back("posted inside"); });
        // Runs the inner post at once, so it lands between the outer task's two entries.
        Core.ProcessMessages();
        order.push_back("outer ends");
        Core.Stop();
    });
    RunWithWatchdog();
    EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "posted inside", "outer ends"}));
}

TEST_F(AsioExecutorTest, ThrowingTaskDoesNotEndTheLoop)
{
    bool after = false;
    Core.Post([] { throw std::runtime_error("task failure"); });
    Core.SetTimer(1ms, false, [] { throw 42; });
    Core.SetTimer(10ms, false, [&] {
        after = true;
        Core.Stop();
    });
    RunWithWatchdog();
    EXPECT_TRUE(after);
}

// Socket completions run on this loop too, without the task guard.
TEST_F(AsioExecutorTest, ThrowingCompletionOnTheLoopDoesNotEndIt)
{
    bool after = false;
    // These bypass Post and go straight to the io context, as socket completions do.
    boost::asio::post(Core.Context(), [] { throw std::runtime_error("completion failure"); });
    boost::asio::post(Core.Context(), [] { throw 7; });
    Core.SetTimer(10ms, false, [&] {
        after = true;
        Core.Stop();
    });
    RunWithWatchdog();
    EXPECT_TRUE(after);
}

TEST_F(AsioExecutorTest, RunsAgainAfterStop)
{
    int runs = 0;
    for (int i = 0; i < 3; ++i) {
        Core.Post([&] {
            ++runs;
            Core.Stop();
        });
        RunWithWatchdog();
    }
    EXPECT_EQ(runs, 3);
}

} // namespace
