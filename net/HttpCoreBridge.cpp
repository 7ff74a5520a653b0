/*
 * Links the listener's sockets with the core thread in two ways. TCoreLoopBridge runs the sockets
 * on the core's own loop, so each hand-over is a direct call except PostToCore, which queues on
 * that loop. TOwnThreadBridge runs a single-thread io_context on a thread of its own. Requests
 * reach the core through a shared queue that one core post drains in batches, settling goes back
 * through the session's PostSettle, and OnIo blocks on a promise. Its Shutdown closes everything
 * on the I/O side, stops and joins the thread, then destroys the loop together with any handlers
 * still queued.
 */
#include "HttpCoreBridge.h"

#include "HttpSession.h"
#include "log/LogLine.h"

#include <quibo/Executor.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace net = boost::asio;

namespace {

// Handlers are called straight from the read that completed a request.
class TCoreLoopBridge final : public THttpCoreBridge {
public:
    explicit TCoreLoopBridge(net::io_context& loop) : FLoop(loop) {}

    net::io_context& Loop() override { return FLoop; }
    void Run() override {}
    bool Running() const override { return true; }
    // The caller is on the core thread, which runs the sockets.
    void OnIo(const std::function<void()>& f) override { f(); }
    void ToCore(const std::shared_ptr<THttpSession>& session, THttpStage stage, THttpGetFlag flag) override
    {
        // The stage runs inside the read handler that completed it, because the I/O thread is the
        // core thread.
        session->RunOnCore(stage, flag);
    }
    void BackToIo(THttpSession& session, THttpStage stage, THttpGetFlag flag, bool failed) override
    {
        session.Settle(stage, flag, failed);
    }
    // The core runs the sockets: at once.
    void ToIo(std::function<void()> f) override { f(); }
    void PostToCore(std::function<void()> f) override { net::post(FLoop, std::move(f)); }
    // Handlers still queued on the core's loop hold the listener's state
    // until they have run and seen their connection closed.
    void Shutdown(const std::function<void()>& closeAll) override { closeAll(); }

private:
    net::io_context& FLoop;
};

class TOwnThreadBridge final : public THttpCoreBridge {
public:
    // The concurrency hint of 1 tells Asio that only one thread runs this loop.
    explicit TOwnThreadBridge(TExecutor& core) : FCore(core), FIo(std::make_unique<net::io_context>(1)) {}

    net::io_context& Loop() override { return *FIo; }

    void Run() override
    {
        // A second Run does nothing while the thread exists.
        if (FThread.joinable())
            return;
        // The work guard keeps run() from returning while no socket is open, so the thread waits
        // for work instead of ending.
        FWork.emplace(FIo->get_executor());
        FThread = std::thread([io = FIo.get()] {
            // A handler's exception is logged and the loop runs again. run() returns normally only
            // after stop(), because the guard keeps work pending.
            for (;;) {
                try {
                    io->run();
                    return;
                } catch (const std::exception& e) {
                    qbLog(ELogLevel::Error, std::string("http I/O: ") + e.what());
                } catch (...) {
                    qbLog(ELogLevel::Error, "http I/O: unknown exception");
                }
            }
        });
    }

    bool Running() const override { return FThread.joinable(); }

    void OnIo(const std::function<void()>& f) override
    {
        std::promise<void> done;
        auto result = done.get_future();
        // The lambda captures locals by reference, and result.get() keeps this frame alive until
        // the promise is set. OnIo must be called from a thread other than the I/O thread, since
        // the post runs only on that thread.
        net::post(*FIo, [&] {
            try {
                f();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        result.get();
    }

    // Queued; one post covers everything that is ready when it runs.
    void ToCore(const std::shared_ptr<THttpSession>& session, THttpStage stage, THttpGetFlag flag) override
    {
        // Only a push onto an empty queue posts to the core; later pushes join the batch that post
        // will drain. For example, three requests ready before the core runs cost one post.
        bool first = false;
        {
            std::lock_guard lock(FQueue->Mutex);
            first = FQueue->Ready.empty();
            FQueue->Ready.push_back({session, stage, flag});
        }
        if (first)
            FCore.Post([weak = std::weak_ptr<TQueue>(FQueue)] {
                if (auto queue = weak.lock())
                    queue->RunReady();
            });
    }

    void BackToIo(THttpSession& session, THttpStage stage, THttpGetFlag flag, bool failed) override
    {
        session.PostSettle(stage, flag, failed);
    }

    void ToIo(std::function<void()> f) override
    {
        // After Shutdown has reset FIo, f is dropped without running.
        if (FIo)
            net::post(*FIo, std::move(f));
    }

    void PostToCore(std::function<void()> f) override { FCore.Post(std::move(f)); }

    void Shutdown(const std::function<void()>& closeAll) override
    {
        if (FThread.joinable()) {
            // closeAll runs on the I/O thread and is waited for before the loop stops, so the
            // connections close on the thread that owns the sockets.
            OnIo(closeAll);
            FWork.reset();
            // Releasing the guard alone would let run() go on through pending work; stop() ends it
            // at once.
            FIo->stop();
            FThread.join();
        }
        // Handlers still queued (and the sessions they hold) go here.
        FIo.reset();
    }

private:
    struct TQueue {
        struct TReady {
            // A weak pointer, so a session closed while queued is skipped rather than kept alive.
            std::weak_ptr<THttpSession> Session;
            THttpStage Stage;
            THttpGetFlag Flag;
        };
        std::mutex Mutex;
        std::vector<TReady> Ready;

        // Core thread: every request that was ready when the post ran.
        void RunReady()
        {
            std::vector<TReady> batch;
            {
                std::lock_guard lock(Mutex);
                // The batch is swapped out under the lock and run outside it. RunOnCore can then
                // queue again without blocking, and an entry added meanwhile finds Ready empty and
                // starts a new post.
                batch.swap(Ready);
            }
            for (const auto& ready : batch)
                if (auto session = ready.Session.lock())
                    session->RunOnCore(ready.Stage, ready.Flag);
        }
    };

    TExecutor& FCore;
    std::unique_ptr<net::io_context> FIo;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> FWork;
    std::thread FThread;
    std::shared_ptr<TQueue> FQueue = std::make_shared<TQueue>();
};

} // namespace

std::unique_ptr<THttpCoreBridge> qbCoreLoopBridge(net::io_context& coreLoop)
{
    return std::make_unique<TCoreLoopBridge>(coreLoop);
}

std::unique_ptr<THttpCoreBridge> qbOwnThreadBridge(TExecutor& core)
{
    return std::make_unique<TOwnThreadBridge>(core);
}
