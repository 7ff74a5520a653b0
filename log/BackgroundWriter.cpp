/*
 * Lines pushed from any thread wait in a deque under FLock, and the one worker thread started here
 * moves them out in batches and calls the sink with the lock released. Flush and Stop only set
 * flags and wake the worker; Stop also signals the sink's stop token and then joins.
 */
#include "BackgroundWriter.h"

#include <algorithm>
#include <iterator>

TBackgroundWriter::TBackgroundWriter(TBackgroundWriterOptions options, TSink sink)
    : FOptions(options), FSink(std::move(sink))
{
    FThread = std::thread([this] { Run(); });
}

TBackgroundWriter::~TBackgroundWriter()
{
    Stop();
}

bool TBackgroundWriter::Push(std::string_view line)
{
    bool wake;
    {
        const std::lock_guard lock(FLock);
        // Comparing against the room left, MostBytes - FQueuedBytes, keeps the sum from
        // overflowing when MostBytes is at its unbounded default, since FQueuedBytes never passes
        // MostBytes here.
        if (FStopping || FQueue.size() >= FOptions.MostLines || line.size() > FOptions.MostBytes - FQueuedBytes) {
            ++FDropped;
            return false;
        }
        FQueue.emplace_back(line);
        FQueuedBytes += line.size();
        // With GatherBytes 0 this is always true, so every accepted line wakes the worker.
        wake = FQueuedBytes >= FOptions.GatherBytes;
    }
    if (wake) FWake.notify_one();
    return true;
}

void TBackgroundWriter::Flush()
{
    {
        const std::lock_guard lock(FLock);
        FFlush = true;
    }
    FWake.notify_one();
}

void TBackgroundWriter::Stop()
{
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FStop.request_stop();
    FWake.notify_one();
    // After the first join the thread is not joinable, so a second Stop, such as the destructor's,
    // only sets the flags again.
    if (FThread.joinable()) FThread.join();
}

std::uint64_t TBackgroundWriter::Dropped() const
{
    const std::lock_guard lock(FLock);
    return FDropped;
}

void TBackgroundWriter::Run()
{
    std::vector<std::string> batch;
    std::unique_lock lock(FLock);
    for (;;) {
        const auto ready = [this] {
            return FStopping || FFlush || (!FQueue.empty() && FQueuedBytes >= FOptions.GatherBytes);
        };
        // A timeout can return with the predicate still false; a non-empty queue is then written
        // below however few bytes it holds.
        if (FOptions.GatherBytes > 0 && FOptions.GatherFor.count() > 0) FWake.wait_for(lock, FOptions.GatherFor, ready);
        else FWake.wait(lock, ready);
        if (FStopping && !FOptions.WriteQueuedAtStop) {
            FDropped += FQueue.size();
            FQueue.clear();
            FQueuedBytes = 0;
        }
        if (FQueue.empty()) {
            FFlush = false;
            // The worker ends only when stopping and the queue is empty, so with WriteQueuedAtStop
            // every queued batch reaches the sink first.
            if (FStopping) return;
            continue;
        }
        const std::size_t count =
            FOptions.BatchLines ? std::min(FOptions.BatchLines, FQueue.size()) : FQueue.size();
        const auto end = FQueue.begin() + static_cast<std::ptrdiff_t>(count);
        batch.assign(std::make_move_iterator(FQueue.begin()), std::make_move_iterator(end));
        FQueue.erase(FQueue.begin(), end);
        for (const auto& line : batch) FQueuedBytes -= line.size();
        // The flush flag stays set while BatchLines leaves lines behind, so one Flush drains the
        // whole queue over several batches.
        if (FQueue.empty()) FFlush = false;
        // The sink runs without the lock: lines keep coming meanwhile.
        lock.unlock();
        try {
            FSink(batch, FStop.get_token());
        } catch (...) {
        }
        batch.clear();
        lock.lock();
    }
}
