#pragma once
// The core thread's executor over an Asio io_context. The owner calls Run()
// on the core thread; everything posted or timed runs there, one at a time.
#include <quibo/Executor.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <unordered_map>

class TAsioExecutor final : public TExecutor {
public:
    TAsioExecutor();
    ~TAsioExecutor() override;
    TAsioExecutor(const TAsioExecutor&) = delete;
    TAsioExecutor& operator=(const TAsioExecutor&) = delete;

    void Post(TTask task) override;
    TTimerId SetTimer(std::chrono::milliseconds interval, bool periodic, TTask task) override;
    void KillTimer(TTimerId id) override;
    void ProcessMessages() override;

    // Runs the loop on the calling thread (which becomes the core thread)
    // until Stop(). Can be called again after it returned.
    void Run();
    // Makes Run() return soon. Safe from any thread.
    void Stop();

    boost::asio::io_context& Context() { return FContext; }

private:
    struct TTimer;
    void Arm(const std::shared_ptr<TTimer>& timer);

    boost::asio::io_context FContext;
    std::unordered_map<TTimerId, std::shared_ptr<TTimer>> FTimers;
    TTimerId FNextTimerId = 0;
};
