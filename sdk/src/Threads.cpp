#include <quibo/Threads.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <quibo/Executor.h>
#include <quibo/RunningCode.h>

#include "LogLine.h"

// One work: what runs on a worker and what its closures check on the core thread.
struct TBackgroundJob {
    std::function<void()> Proc;
    TThread* Thread = nullptr;  // freed on the core thread once the work ended
    std::int64_t Form = 0;
    std::string StartedBy;  // the running code that started it, for the log
    std::atomic<bool> Terminated{false};
};

namespace {
using TJobPtr = std::shared_ptr<TBackgroundJob>;
constexpr int WorkerNice = 10;

// A Synchronize call's closure: running and done are read under the pool's lock.
struct TSync {
    bool Running = false, Done = false;
    std::exception_ptr Error;
};

thread_local TJobPtr CurrentJob;
}  // namespace

// The pool: one lock and two conditions serve every wait, which keeps the
// rules in one place; the waits are rare and short next to the work.
class TBackgroundPool {
public:
    std::mutex Lock;
    std::condition_variable WorkWaits;  // workers: work queued, or stop
    std::condition_variable Changed;    // a closure done, work cancelled or ended, a step's turn
    std::deque<TJobPtr> Waiting;
    std::vector<TJobPtr> Running;
    unsigned MaxWorkers = 0;  // 0: the number of cores
    std::size_t MaxQueued = 1024;
    unsigned Idle = 0, Alive = 0;
    std::vector<std::thread> Workers;
    bool Stopped = false;
    std::atomic<std::uint64_t> Finished{0}, Failed{0};
    // Stepped (the test kit): the one work let run, on its own thread.
    bool Stepped = false;
    TJobPtr Paused;
    std::thread PausedThread;
    bool WorkerTurn = false;
    TBackgroundStep LastStep = TBackgroundStep::Quiet;

    unsigned WorkerLimit() const
    {
        return MaxWorkers ? MaxWorkers : std::max(1u, std::thread::hardware_concurrency());
    }

    // Hands a task to the core thread unless the pool stopped. Under Lock.
    void PostLocked(std::function<void()> task)
    {
        if (Stopped) return;
        if (TExecutor* executor = Application->Executor()) executor->Post(std::move(task));
    }

    void Run(const TJobPtr& job);
    void WorkerMain();
    // Stepped: the worker gives the turn back to the test and waits for the next.
    void Yield(TBackgroundStep step);
    bool OnWorker() const { return CurrentJob != nullptr; }
    static void Free(TThread* thread) { delete thread; }
    // The work a thread object names; null: the calling work.
    static TJobPtr JobOf(TThread* thread) { return thread ? thread->FJob : CurrentJob; }
};

namespace {
// Never destroyed: work may end after static destructors began.
TBackgroundPool& Pool()
{
    static auto* pool = new TBackgroundPool;
    return *pool;
}

void Log(const std::string& what, const std::string& where)
{
    qbLog(ELogLevel::Error, (where.empty() ? std::string("background work") : where) + ": " + what);
}

// On the core thread: the closure runs unless its work was cancelled, its
// form is gone or the pool stopped. A Synchronize closure's failure goes
// back to the waiting work; others are logged with the running code.
void RunClosure(const TJobPtr& job, const std::function<void()>& closure, const std::shared_ptr<TSync>& sync)
{
    TBackgroundPool& pool = Pool();
    TForm* form = job && job->Form ? Screen->FindForm(job->Form) : nullptr;
    {
        std::lock_guard lock(pool.Lock);
        const bool drop = pool.Stopped || (job && (job->Terminated || (job->Form && !form)));
        if (sync) (drop ? sync->Done : sync->Running) = true;
        if (drop) {
            pool.Changed.notify_all();
            return;
        }
    }
    std::exception_ptr error;
    {
        std::optional<TFormHold> hold;
        if (form) hold.emplace(form);
        const TRunningCode running(form, "background closure");
        try {
            closure();
        } catch (const std::exception& e) {
            if (sync) error = std::current_exception();
            else qbLog(ELogLevel::Error, std::string(TRunningCode::Now()) + ": " + e.what());
        } catch (...) {
            if (sync) error = std::current_exception();
            else qbLog(ELogLevel::Error, std::string(TRunningCode::Now()) + ": unknown exception");
        }
    }
    if (!sync) return;
    {
        std::lock_guard lock(pool.Lock);
        sync->Error = error;
        sync->Running = false;
        sync->Done = true;
    }
    pool.Changed.notify_all();
}

// On the core thread once the work ended: OnTerminate while the form lives,
// then the thread object goes.
void Ended(const TJobPtr& job)
{
    TThread* thread = std::exchange(job->Thread, nullptr);
    if (!thread) return;
    TForm* form = job->Form ? Screen->FindForm(job->Form) : nullptr;
    if (thread->OnTerminate && (form || !job->Form)) {
        std::optional<TFormHold> hold;
        if (form) hold.emplace(form);
        const TRunningCode running(form, "OnTerminate");
        try {
            thread->OnTerminate(thread);
        } catch (const std::exception& e) {
            qbLog(ELogLevel::Error, std::string(TRunningCode::Now()) + ": " + e.what());
        } catch (...) {
            qbLog(ELogLevel::Error, std::string(TRunningCode::Now()) + ": unknown exception");
        }
    }
    TBackgroundPool::Free(thread);
}
}  // namespace

void TBackgroundPool::Run(const TJobPtr& job)
{
    CurrentJob = job;
    bool failed = false;
    if (!job->Terminated) {
        try {
            job->Proc();
        } catch (const std::exception& e) {
            failed = true;
            Log(e.what(), job->StartedBy);
        } catch (...) {
            failed = true;
            Log("unknown exception", job->StartedBy);
        }
    }
    // The work's captures end here, on its worker, not on the core thread.
    job->Proc = nullptr;
    CurrentJob.reset();
    ++(failed ? Failed : Finished);
    std::unique_lock lock(Lock);
    std::erase(Running, job);
    Changed.notify_all();
    if (!Stopped) {
        PostLocked([job] { Ended(job); });
        return;
    }
    // No core loop takes it any more: the thread object goes here.
    lock.unlock();
    Free(std::exchange(job->Thread, nullptr));
}

void TBackgroundPool::WorkerMain()
{
    // Workers give way to the core thread, whose every wait all pages feel.
    // Not allowed to lower it, a worker runs as it is.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WorkerNice);
    std::unique_lock lock(Lock);
    for (;;) {
        ++Idle;
        WorkWaits.wait(lock, [this] { return Stopped || !Waiting.empty(); });
        --Idle;
        if (Stopped) break;
        TJobPtr job = std::move(Waiting.front());
        Waiting.pop_front();
        Running.push_back(job);
        lock.unlock();
        Run(job);
        lock.lock();
    }
    --Alive;
    Changed.notify_all();
}

void TBackgroundPool::Yield(TBackgroundStep step)
{
    std::unique_lock lock(Lock);
    LastStep = step;
    WorkerTurn = false;
    Changed.notify_all();
    if (step == TBackgroundStep::Ended) return;
    Changed.wait(lock, [this] { return WorkerTurn; });
}

TThread::TThread(std::function<void()> proc) : FJob(std::make_shared<TBackgroundJob>())
{
    FJob->Proc = std::move(proc);
    FJob->Thread = this;
    FJob->Form = TRunningCode::FormHandle();
    FJob->StartedBy = TRunningCode::Now();
    if (!FJob->StartedBy.empty()) FJob->StartedBy = "background work of " + FJob->StartedBy;
}

TThread::~TThread() = default;

TThread* TThread::CreateAnonymousThread(std::function<void()> proc)
{
    return new TThread(std::move(proc));
}

void TThread::SetForm(const TForm* form)
{
    FJob->Form = form ? form->Handle() : 0;
}

void TThread::Start()
{
    TBackgroundPool& pool = Pool();
    std::unique_lock lock(pool.Lock);
    std::string refusal;
    if (pool.Stopped) refusal = "background work cannot start: the server is stopping";
    else if (pool.Waiting.size() >= pool.MaxQueued)
        refusal = "background work cannot start: " + std::to_string(pool.Waiting.size()) +
                  " works wait already (maxqueuedwork); try again later";
    if (!refusal.empty()) {
        lock.unlock();
        delete this;
        throw EThreadQueueFull(refusal);
    }
    pool.Waiting.push_back(FJob);
    if (pool.Stepped) return;
    if (pool.Idle < pool.Waiting.size() && pool.Alive < pool.WorkerLimit()) {
        ++pool.Alive;
        pool.Workers.emplace_back([&pool] { pool.WorkerMain(); });
    }
    pool.WorkWaits.notify_one();
}

void TThread::Terminate()
{
    TBackgroundPool& pool = Pool();
    {
        std::lock_guard lock(pool.Lock);
        FJob->Terminated = true;
    }
    pool.Changed.notify_all();
}

bool TThread::Terminated() const
{
    return FJob->Terminated;
}

TThread* TThread::CurrentThread()
{
    return CurrentJob ? CurrentJob->Thread : nullptr;
}

bool TThread::CheckTerminated()
{
    return CurrentJob && CurrentJob->Terminated;
}

void TThread::Sleep(int milliseconds)
{
    TBackgroundPool& pool = Pool();
    const TJobPtr job = CurrentJob;
    if (!job) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    std::unique_lock lock(pool.Lock);
    if (pool.Stepped) return;
    pool.Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [&] { return job->Terminated || pool.Stopped; });
}

void TThread::Queue(TThread* thread, std::function<void()> closure)
{
    TBackgroundPool& pool = Pool();
    const TJobPtr job = TBackgroundPool::JobOf(thread);
    bool stepped = false;
    {
        std::lock_guard lock(pool.Lock);
        stepped = pool.Stepped;
        pool.PostLocked([job, closure = std::move(closure)] { RunClosure(job, closure, nullptr); });
    }
    if (stepped && pool.OnWorker()) pool.Yield(TBackgroundStep::HandedBack);
}

void TThread::Synchronize(TThread* thread, std::function<void()> closure)
{
    TBackgroundPool& pool = Pool();
    if (!pool.OnWorker()) {
        closure();
        return;
    }
    const TJobPtr job = TBackgroundPool::JobOf(thread);
    auto sync = std::make_shared<TSync>();
    bool stepped = false;
    {
        std::lock_guard lock(pool.Lock);
        if (pool.Stopped) return;
        stepped = pool.Stepped;
        pool.PostLocked([job, closure = std::move(closure), sync] { RunClosure(job, closure, sync); });
    }
    if (stepped) pool.Yield(TBackgroundStep::HandedBack);
    std::unique_lock lock(pool.Lock);
    // Released by a cancel or the stop too, but never while the closure runs:
    // it may use what the waiting work holds.
    pool.Changed.wait(lock, [&] {
        return sync->Done || (!sync->Running && ((job && job->Terminated) || pool.Stopped));
    });
    if (sync->Error) std::rethrow_exception(sync->Error);
}

TThread* qb::RunInBackground(TForm* form, std::function<void()> work, std::function<void(TThread*)> then)
{
    TThread* thread = TThread::CreateAnonymousThread(std::move(work));
    thread->SetForm(form);
    thread->OnTerminate = std::move(then);
    thread->Start();
    return thread;
}

TBackgroundCounts qbBackgroundCounts()
{
    TBackgroundPool& pool = Pool();
    std::lock_guard lock(pool.Lock);
    return {pool.Waiting.size(), pool.Running.size() + (pool.Paused ? 1 : 0), pool.Finished.load(), pool.Failed.load()};
}

void qbSetBackgroundLimits(unsigned workers, std::size_t maxQueued)
{
    TBackgroundPool& pool = Pool();
    std::lock_guard lock(pool.Lock);
    pool.MaxWorkers = workers;
    pool.MaxQueued = maxQueued;
}

bool qbBackgroundBusy()
{
    TBackgroundPool& pool = Pool();
    std::lock_guard lock(pool.Lock);
    return !pool.Waiting.empty() || !pool.Running.empty() || pool.Paused;
}

void qbCancelFormWork(std::int64_t handle)
{
    TBackgroundPool& pool = Pool();
    bool any = false;
    {
        std::lock_guard lock(pool.Lock);
        for (const TJobPtr& job : pool.Running)
            if (job->Form == handle) job->Terminated = any = true;
        for (const TJobPtr& job : pool.Waiting)
            if (job->Form == handle) job->Terminated = any = true;
        if (pool.Paused && pool.Paused->Form == handle) pool.Paused->Terminated = any = true;
    }
    if (any) pool.Changed.notify_all();
}

namespace {
// Stepped: gives the paused work its turn and waits until it yields; the
// thread is joined once the work ended. Under lock.
TBackgroundStep GiveTurn(TBackgroundPool& pool, std::unique_lock<std::mutex>& lock)
{
    pool.WorkerTurn = true;
    pool.Changed.notify_all();
    pool.Changed.wait(lock, [&] { return !pool.WorkerTurn; });
    const TBackgroundStep step = pool.LastStep;
    if (step == TBackgroundStep::Ended) {
        std::thread thread = std::move(pool.PausedThread);
        pool.Paused.reset();
        lock.unlock();
        thread.join();
        lock.lock();
    }
    return step;
}
}  // namespace

void qbStopBackground(std::chrono::milliseconds grace)
{
    TBackgroundPool& pool = Pool();
    std::deque<TJobPtr> dropped;
    std::unique_lock lock(pool.Lock);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (const TJobPtr& job : pool.Running) job->Terminated = true;
    for (const TJobPtr& job : pool.Waiting) job->Terminated = true;
    if (pool.Paused) pool.Paused->Terminated = true;
    dropped.swap(pool.Waiting);
    // Stepped: the paused work is let run until it sees the cancel and ends.
    while (pool.Paused && std::chrono::steady_clock::now() < deadline) GiveTurn(pool, lock);
    pool.Stopped = true;
    pool.Changed.notify_all();
    pool.WorkWaits.notify_all();
    pool.Changed.wait_until(lock, deadline, [&] { return pool.Alive == 0; });
    const bool late = pool.Alive > 0 || pool.Paused;
    std::vector<std::thread> workers;
    workers.swap(pool.Workers);
    if (pool.Paused) workers.push_back(std::move(pool.PausedThread));
    lock.unlock();
    for (std::thread& worker : workers) {
        if (late) worker.detach();
        else worker.join();
    }
    if (late) qbLog(ELogLevel::Warning, "Background work still running at shutdown is left to end alone");
    // Never started: only their thread objects are left.
    for (const TJobPtr& job : dropped) TBackgroundPool::Free(std::exchange(job->Thread, nullptr));
}

void qbSetBackgroundStepped(bool stepped)
{
    TBackgroundPool& pool = Pool();
    std::lock_guard lock(pool.Lock);
    pool.Stepped = stepped;
    pool.Stopped = false;
}

TBackgroundStep qbStepBackground()
{
    TBackgroundPool& pool = Pool();
    std::unique_lock lock(pool.Lock);
    if (!pool.Stepped) return TBackgroundStep::Quiet;
    if (!pool.Paused) {
        if (pool.Waiting.empty()) return TBackgroundStep::Quiet;
        pool.Paused = std::move(pool.Waiting.front());
        pool.Waiting.pop_front();
        pool.WorkerTurn = true;
        pool.PausedThread = std::thread([&pool, job = pool.Paused] {
            {
                std::unique_lock turn(pool.Lock);
                pool.Changed.wait(turn, [&] { return pool.WorkerTurn; });
            }
            pool.Run(job);
            pool.Yield(TBackgroundStep::Ended);
        });
    }
    return GiveTurn(pool, lock);
}
