#pragma once
// The one kind of background writer: lines wait in a bounded queue and one
// thread of the writer's own hands them to a sink, so whoever writes a line
// never waits on a slow disk or a stuck reader. What does not fit is dropped
// and counted.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct TBackgroundWriterOptions {
    // The queue holds at most this many lines and bytes; a line that would
    // pass either bound is dropped.
    std::size_t MostLines = std::numeric_limits<std::size_t>::max();
    std::size_t MostBytes = std::numeric_limits<std::size_t>::max();
    // The most lines handed to the sink at once; 0 for all that are queued.
    std::size_t BatchLines = 0;
    // Lines gather until this many bytes are queued, GatherFor has passed
    // or Flush asks; 0 hands every line over as it comes.
    std::size_t GatherBytes = 0;
    std::chrono::milliseconds GatherFor{0};
    // At Stop, what is still queued goes to the sink first, or is dropped.
    bool WriteQueuedAtStop = true;
};

class TBackgroundWriter {
public:
    // Runs on the writer's thread, lines in the order they came. The token
    // is asked to stop when Stop begins: a sink that waits on someone else
    // ends its wait then, which is what bounds Stop. What it throws costs
    // those lines only; the writer goes on.
    using TSink = std::function<void(const std::vector<std::string>& lines, std::stop_token stop)>;

    TBackgroundWriter(TBackgroundWriterOptions options, TSink sink);
    // Stop().
    ~TBackgroundWriter();
    TBackgroundWriter(const TBackgroundWriter&) = delete;
    TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

    // Any thread, never waits on the sink. False when the line is dropped:
    // the queue is full or the writer stopped.
    bool Push(std::string_view line);
    // The lines gathered so far go to the sink now; returns at once.
    void Flush();
    // Takes no more lines, writes or drops what is queued (as the options
    // say), and returns once the thread has ended. Again is a no-op.
    void Stop();
    // Lines pushed that never reached the sink: a full queue, a stopped
    // writer, or a stop that dropped what was queued.
    std::uint64_t Dropped() const;

private:
    void Run();

    const TBackgroundWriterOptions FOptions;
    const TSink FSink;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::string> FQueue;
    std::size_t FQueuedBytes = 0;
    std::uint64_t FDropped = 0;
    bool FFlush = false;
    bool FStopping = false;
    std::stop_source FStop;
    std::thread FThread;
};
