// The bounded background writer: what it drops and counts, what a stop
// writes, and sinks that throw or block.
#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "BackgroundWriter.h"

using namespace std::chrono_literals;

namespace {
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// A sink that records the batches it gets. It can throw at its first batch,
// or hold its first batch until the test opens it or the writer stops.
class TRecordingSink {
public:
    enum class EFault { None, Throws, Blocks };
    explicit TRecordingSink(EFault fault = EFault::None) : FFault(fault) {}

    TBackgroundWriter::TSink Sink()
    {
        return [this](const std::vector<std::string>& lines, std::stop_token stop) {
            std::unique_lock lock(FLock);
            FBatches.push_back(lines);
            const bool first = FBatches.size() == 1;
            FChanged.notify_all();
            if (first && FFault == EFault::Throws) throw std::runtime_error("sink failed");
            if (first && FFault == EFault::Blocks) FChanged.wait(lock, stop, [this] { return FOpen; });
        };
    }
    void Open()
    {
        const std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    // Whether count lines have come, waiting 10 s at most.
    bool AwaitLines(std::size_t count)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, 10s, [&] { return CountLines() >= count; });
    }
    std::vector<std::vector<std::string>> Batches() const
    {
        const std::lock_guard lock(FLock);
        return FBatches;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const auto& batch : Batches()) lines.insert(lines.end(), batch.begin(), batch.end());
        return lines;
    }

private:
    std::size_t CountLines() const
    {
        std::size_t count = 0;
        for (const auto& batch : FBatches) count += batch.size();
        return count;
    }

    const EFault FFault;
    mutable std::mutex FLock;
    std::condition_variable_any FChanged;
    std::vector<std::vector<std::string>> FBatches;
    bool FOpen = false;
};
}  // namespace

// Lines gather (nothing reaches the sink before the stop), so the queue holds
// exactly what was pushed.
TEST(BackgroundWriter, BoundsDropAndCountWhatDoesNotFit)
{
    const struct {
        const char* name;
        std::size_t lines, bytes;
        std::vector<std::pair<std::string, bool>> pushes;  // line, kept
    } cases[] = {
        {"lines", 2, kNever, {{"a", true}, {"b", true}, {"c", false}, {"", false}}},
        {"bytes",
         64,
         10,
         {{"aaaa", true}, {"bbbb", true}, {"cccc", false}, {"dd", true}, {"e", false}, {"", true}}},
        {"a line larger than the whole queue", 64, 10, {{std::string(11, 'x'), false}, {"x", true}}},
        {"both", 3, 4, {{"aa", true}, {"bbb", false}, {"b", true}, {"", true}, {"", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingSink sink;
        TBackgroundWriter writer({.MostLines = c.lines, .MostBytes = c.bytes, .GatherBytes = kNever}, sink.Sink());
        std::vector<std::string> kept;
        std::uint64_t dropped = 0;
        for (const auto& [line, keep] : c.pushes) {
            EXPECT_EQ(writer.Push(line), keep) << line;
            if (keep) kept.push_back(line);
            else ++dropped;
            EXPECT_EQ(writer.Dropped(), dropped) << line;
        }
        writer.Stop();
        EXPECT_EQ(sink.Lines(), kept);
        EXPECT_EQ(writer.Dropped(), dropped);
    }
}

// A line taken by the sink leaves the queue: while the sink holds one, the
// queue takes as many again.
TEST(BackgroundWriter, ALineWithTheSinkLeavesRoomInTheQueue)
{
    TRecordingSink sink(TRecordingSink::EFault::Blocks);
    TBackgroundWriter writer({.MostLines = 2, .MostBytes = 8}, sink.Sink());
    ASSERT_TRUE(writer.Push("held"));
    ASSERT_TRUE(sink.AwaitLines(1));
    EXPECT_TRUE(writer.Push("aaaa"));
    EXPECT_TRUE(writer.Push("bbbb"));
    EXPECT_FALSE(writer.Push("c"));
    EXPECT_EQ(writer.Dropped(), 1u);
    sink.Open();
    ASSERT_TRUE(sink.AwaitLines(3));
    EXPECT_EQ(sink.Lines(), (std::vector<std::string>{"held", "aaaa", "bbbb"}));
}

TEST(BackgroundWriter, StopWritesOrDropsWhatIsQueuedAndTakesNothingAfter)
{
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "writes what is queued" : "drops what is queued");
        TRecordingSink sink;
        TBackgroundWriter writer({.GatherBytes = kNever, .WriteQueuedAtStop = write}, sink.Sink());
        for (const char* line : {"one", "two", "three"}) ASSERT_TRUE(writer.Push(line));
        writer.Stop();
        const std::vector<std::string> written = write ? std::vector<std::string>{"one", "two", "three"}
                                                       : std::vector<std::string>{};
        EXPECT_EQ(sink.Lines(), written);
        EXPECT_EQ(writer.Dropped(), write ? 0u : 3u);

        EXPECT_FALSE(writer.Push("late"));
        EXPECT_EQ(writer.Dropped(), write ? 1u : 4u);
        writer.Stop();  // again: nothing more happens
        EXPECT_EQ(sink.Lines(), written);
    }
}

// A sink that throws loses its lines and the writer goes on; one that
// blocks is freed by the stop, and the lines queued behind it are written
// or dropped as at any stop.
TEST(BackgroundWriter, AFaultySinkNeitherEndsTheWriterNorHoldsItsStop)
{
    using EFault = TRecordingSink::EFault;
    const struct {
        const char* name;
        EFault fault;
        bool write;
        std::vector<std::string> lines;
        std::uint64_t dropped;
    } cases[] = {
        {"throws", EFault::Throws, true, {"first", "second", "third"}, 0},
        {"throws, dropping at stop", EFault::Throws, false, {"first", "second", "third"}, 0},
        {"blocks", EFault::Blocks, true, {"first", "second", "third"}, 0},
        {"blocks, dropping at stop", EFault::Blocks, false, {"first"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingSink sink(c.fault);
        TBackgroundWriter writer({.WriteQueuedAtStop = c.write}, sink.Sink());
        ASSERT_TRUE(writer.Push("first"));
        ASSERT_TRUE(sink.AwaitLines(1));
        ASSERT_TRUE(writer.Push("second"));
        ASSERT_TRUE(writer.Push("third"));
        // After a throw the writer still delivers; a blocked one cannot yet.
        if (c.fault == EFault::Throws) {
            ASSERT_TRUE(sink.AwaitLines(3));
        }
        writer.Stop();
        EXPECT_EQ(sink.Lines(), c.lines);
        EXPECT_EQ(writer.Dropped(), c.dropped);
    }
}

// Lines gather until the bytes are there or a flush asks, and go to the
// sink in batches of at most BatchLines.
TEST(BackgroundWriter, BatchesFollowGatherBytesFlushAndBatchLines)
{
    {
        SCOPED_TRACE("gathering");
        TRecordingSink sink;
        TBackgroundWriter writer({.GatherBytes = 10, .GatherFor = std::chrono::hours(1)}, sink.Sink());
        for (const char* line : {"aaaa", "bbbb", "cc"}) writer.Push(line);  // 10 bytes with the last
        ASSERT_TRUE(sink.AwaitLines(3));
        writer.Push("d");
        writer.Flush();
        ASSERT_TRUE(sink.AwaitLines(4));
        EXPECT_EQ(sink.Batches(), (std::vector<std::vector<std::string>>{{"aaaa", "bbbb", "cc"}, {"d"}}));
    }
    {
        SCOPED_TRACE("one line at a time");
        TRecordingSink sink;
        TBackgroundWriter writer({.BatchLines = 1, .GatherBytes = kNever}, sink.Sink());
        for (const char* line : {"a", "b", "c"}) writer.Push(line);
        writer.Flush();
        ASSERT_TRUE(sink.AwaitLines(3));
        EXPECT_EQ(sink.Batches(), (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}}));
    }
}
