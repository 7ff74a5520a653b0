#pragma once
// Background work in the form library's idiom. Work runs on a bounded pool
// of worker threads and never touches a form; it hands closures back to the
// core thread with TThread::Queue (returns at once) or TThread::Synchronize
// (waits until the closure ran), and those run there between requests.
//
//   auto* work = TThread::CreateAnonymousThread([ref = TFormRef<TImportForm>(this)] {
//       for (int step = 1; step <= 10 && !TThread::CheckTerminated(); ++step) {
//           TThread::Sleep(300);
//           TThread::Queue(nullptr, [ref, step] { if (auto* form = ref.Get()) form->Bar->SetPosition(step * 10); });
//       }
//   });
//   work->Start();
//
// Work belongs to a form: the form whose code started it (the handler that
// runs now), or the one given with SetForm or qb::RunInBackground. Its
// closures run only while that form lives and the work is not cancelled;
// freeing the form cancels the work.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include <quibo/Classes.h>
#include <quibo/Forms.h>

// Start() when the queue of waiting work is full.
class QB_API EThreadQueueFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TBackgroundJob;

class QB_API TThread {
public:
    // Work made, not started; Start queues it. Owned by nobody: it frees
    // itself (on the core thread, after OnTerminate) once the work is done,
    // and frees itself at once when Start fails.
    static TThread* CreateAnonymousThread(std::function<void()> proc);

    // Queues the work for a worker. Core thread. Throws EThreadQueueFull
    // (and frees the thread) when too much work waits already.
    void Start();
    // Asks the work to stop: Terminated() turns true, its closures not yet
    // run are dropped and a Synchronize it waits in returns. Any thread.
    void Terminate();
    bool Terminated() const;
    // The form the work belongs to, instead of the one whose code runs now;
    // null for none (its closures always run). Before Start.
    void SetForm(const TForm* form);

    // Runs on the core thread when the work is done (cancelled or not),
    // while its form lives; the last moment the thread object may be used.
    std::function<void(TThread* Sender)> OnTerminate;

    // The work the calling thread runs; null outside background work (on
    // the core thread, for one).
    static TThread* CurrentThread();
    // Whether the calling work was asked to stop; false outside work.
    static bool CheckTerminated();
    // Waits the milliseconds, or less when the calling work is asked to
    // stop. Under the test kit it returns at once: time is the test's.
    static void Sleep(int milliseconds);

    // Hands a closure to the core thread and returns. thread is the work it
    // belongs to; null means the calling work (none on the core thread).
    static void Queue(TThread* thread, std::function<void()> closure);
    // Hands a closure to the core thread and waits until it ran there, or
    // was dropped (form gone, work cancelled, server stopping). An exception
    // of the closure is thrown again here. On the core thread it runs at once.
    static void Synchronize(TThread* thread, std::function<void()> closure);

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

private:
    friend struct TBackgroundJob;
    friend class TBackgroundPool;
    explicit TThread(std::function<void()> proc);
    ~TThread();
    std::shared_ptr<TBackgroundJob> FJob;
};

// A form held by its handle: the form while it lives, null once freed.
// Copied freely into work; read on the core thread only (in a closure).
template <class T>
class TFormRef {
public:
    TFormRef() = default;
    explicit TFormRef(const T* form) : FHandle(form ? form->Handle() : 0) {}
    T* Get() const { return FHandle ? dynamic_cast<T*>(Screen->FindForm(FHandle)) : nullptr; }
    std::int64_t Handle() const { return FHandle; }

private:
    std::int64_t FHandle = 0;
};

namespace qb {
// Runs work on a worker for form, then `then` on the core thread with the
// form (only while it lives; also after a cancel, whose Terminated() the
// thread still tells). The started thread; throws EThreadQueueFull.
QB_API TThread* RunInBackground(TForm* form, std::function<void()> work, std::function<void(TThread*)> then = {});
}  // namespace qb

// For the server and the test kit; apps leave these alone.
struct TBackgroundCounts {
    std::uint64_t Queued = 0, Running = 0, Finished = 0, Failed = 0;
};
QB_API TBackgroundCounts qbBackgroundCounts();
// Workers at most (0: the number of cores), and work that may wait for one.
QB_API void qbSetBackgroundLimits(unsigned workers, std::size_t maxQueued);
// Whether work waits or runs.
QB_API bool qbBackgroundBusy();
// Cancels the work of a form being freed. Core thread.
QB_API void qbCancelFormWork(std::int64_t handle);
// Stops the pool: every work is cancelled, waiting work is dropped, and the
// workers are waited for up to grace (past it they are left to end alone).
// No closure reaches the core thread afterwards. Core thread.
QB_API void qbStopBackground(std::chrono::milliseconds grace);

// The test kit's stepped pool: no worker runs unless asked. A step lets one
// work run until it hands a closure back or ends.
enum class TBackgroundStep { Quiet, HandedBack, Ended };
QB_API void qbSetBackgroundStepped(bool stepped);
QB_API TBackgroundStep qbStepBackground();
