#include "AsioExecutor.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <string>

#include "GuardedTask.h"
#include "log/LogLine.h"



struct TAsioExecutor::TTimer {
    TTimer(boost::asio::io_context& io, TTimerId id, std::chrono::milliseconds interval, bool periodic,
           TTask task)
        : Timer(io), Id(id), Interval(interval), Periodic(periodic), Task(std::move(task))
    {
    }
    boost::asio::steady_timer Timer;
    TTimerId Id;
    std::chrono::milliseconds Interval;
    bool Periodic;
    TTask Task;
    bool Killed = false;
};

TAsioExecutor::TAsioExecutor() = default;

TAsioExecutor::~TAsioExecutor()
{
    for (auto& [id, timer] : FTimers) {
        timer->Killed = true;
        timer->Timer.cancel();
    }
    FTimers.clear();
}

void TAsioExecutor::Post(TTask task)
{
    boost::asio::post(FContext, [task = std::move(task)] { qbRunGuarded(task); });
}

TExecutor::TTimerId TAsioExecutor::SetTimer(std::chrono::milliseconds interval, bool periodic, TTask task)
{
    if (interval.count() < 0)
        interval = std::chrono::milliseconds(0);
    auto timer = std::make_shared<TTimer>(FContext, ++FNextTimerId, interval, periodic, std::move(task));
    FTimers.emplace(timer->Id, timer);
    timer->Timer.expires_after(interval);
    Arm(timer);
    return timer->Id;
}

void TAsioExecutor::Arm(const std::shared_ptr<TTimer>& timer)
{
    timer->Timer.async_wait([this, timer](const boost::system::error_code& ec) {
        if (ec || timer->Killed)
            return;
        if (!timer->Periodic)
            FTimers.erase(timer->Id);
        qbRunGuarded(timer->Task);
        // The task may have killed its own timer.
        if (timer->Periodic && !timer->Killed) {
            // Next tick relative to the previous deadline keeps the period, but a
            // loop that fell far behind starts afresh instead of firing in a burst.
            auto next = timer->Timer.expiry() + timer->Interval;
            auto now = boost::asio::steady_timer::clock_type::now();
            timer->Timer.expires_at(next < now ? now + timer->Interval : next);
            Arm(timer);
        }
    });
}

void TAsioExecutor::KillTimer(TTimerId id)
{
    auto it = FTimers.find(id);
    if (it == FTimers.end())
        return;
    it->second->Killed = true;
    it->second->Timer.cancel();
    FTimers.erase(it);
}

void TAsioExecutor::ProcessMessages()
{
    // Asio's scheduler supports a nested poll on the thread that runs it.
    FContext.poll();
}

void TAsioExecutor::Run()
{
    FContext.restart();
    auto guard = boost::asio::make_work_guard(FContext);
    // The listener's sockets run here too: a failing completion is reported
    // and the loop goes on, as it does for a failing task.
    for (;;) {
        try {
            FContext.run();
            return;
        } catch (const std::exception& e) {
            qbLog(ELogLevel::Error, std::string("core loop: ") + e.what());
        } catch (...) {
            qbLog(ELogLevel::Error, "core loop: unknown exception");
        }
    }
}

void TAsioExecutor::Stop()
{
    FContext.stop();
}
