#pragma once
// The core thread's executor over the Qt event loop of the thread that
// creates it (the GUI thread). Post is safe from any thread; timers and
// ProcessMessages belong to that thread.
#include <quibo/Executor.h>

#include <QObject>

#include <memory>
#include <unordered_map>

class QTimer;

class TQtExecutor final : public TExecutor {
public:
    TQtExecutor();
    ~TQtExecutor() override;
    TQtExecutor(const TQtExecutor&) = delete;
    TQtExecutor& operator=(const TQtExecutor&) = delete;

    void Post(TTask task) override;
    TTimerId SetTimer(std::chrono::milliseconds interval, bool periodic, TTask task) override;
    void KillTimer(TTimerId id) override;
    void ProcessMessages() override;

private:
    // Receives posted tasks on the GUI thread; tasks posted after the
    // executor is gone are dropped with it.
    std::unique_ptr<QObject> FContext;
    std::unordered_map<TTimerId, QTimer*> FTimers;
    TTimerId FNextTimerId = 0;
};
