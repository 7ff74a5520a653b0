#include "QtExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "GuardedTask.h"



TQtExecutor::TQtExecutor() : FContext(std::make_unique<QObject>()) {}

TQtExecutor::~TQtExecutor()
{
    for (auto& [id, timer] : FTimers) delete timer;
    FTimers.clear();
}

void TQtExecutor::Post(TTask task)
{
    // Queued to the context's thread; thread-safe by Qt's contract.
    QMetaObject::invokeMethod(
        FContext.get(), [task = std::move(task)] { qbRunGuarded(task); }, Qt::QueuedConnection);
}

TExecutor::TTimerId TQtExecutor::SetTimer(std::chrono::milliseconds interval, bool periodic, TTask task)
{
    const TTimerId id = ++FNextTimerId;
    auto* timer = new QTimer(FContext.get());
    timer->setSingleShot(!periodic);
    timer->setInterval(interval.count() < 0 ? 0 : static_cast<int>(interval.count()));
    // Whole-second timers may be coalesced; shorter ones keep their time.
    timer->setTimerType(interval.count() >= 1000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    auto shared = std::make_shared<TTask>(std::move(task));
    QObject::connect(timer, &QTimer::timeout, FContext.get(), [this, id, periodic, shared] {
        // Outlives the timer when the task kills it and pumps the loop.
        const auto keep = shared;
        if (!periodic) KillTimer(id);
        qbRunGuarded(*keep);
    });
    FTimers.emplace(id, timer);
    timer->start();
    return id;
}

void TQtExecutor::KillTimer(TTimerId id)
{
    const auto it = FTimers.find(id);
    if (it == FTimers.end()) return;
    it->second->stop();
    // The timer may be the one whose task is running now.
    it->second->deleteLater();
    FTimers.erase(it);
}

void TQtExecutor::ProcessMessages()
{
    QCoreApplication::processEvents();
}
