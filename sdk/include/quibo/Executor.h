#pragma once
// The core thread's work queue as the object model and the host see it.
// Everything that touches forms, plug-ins or app code runs through one
// executor, one task at a time; other threads only ever Post to it.
#include <chrono>
#include <cstdint>
#include <functional>

class TExecutor {
public:
    using TTask = std::function<void()>;
    using TTimerId = std::uint64_t;

    virtual ~TExecutor() = default;

    // Queue a task for the core thread. Safe to call from any thread.
    virtual void Post(TTask task) = 0;

    // One-shot or periodic timer on the core thread; returns an id that is
    // never 0. Core thread only.
    virtual TTimerId SetTimer(std::chrono::milliseconds interval, bool periodic, TTask task) = 0;

    // Stops a timer; unknown or already finished ids are ignored.
    virtual void KillTimer(TTimerId id) = 0;

    // Runs whatever is ready now without waiting, from inside a task
    // (an app pumping the loop). Core thread only.
    virtual void ProcessMessages() = 0;
};
