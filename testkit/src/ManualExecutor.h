#pragma once
// A core loop that tests drive by hand: posted tasks and due timers run only
// when the test says so, and time moves only when the test advances it.
#include <map>
#include <vector>

#include <quibo/Executor.h>
#include <quibo/Forms.h>

class TManualExecutor : public TExecutor {
public:
    TManualExecutor() { Application->SetExecutor(this); }
    ~TManualExecutor() override { Application->SetExecutor(nullptr); }

    void Post(TTask task) override { FTasks.push_back(std::move(task)); }

    TTimerId SetTimer(std::chrono::milliseconds interval, bool periodic, TTask task) override
    {
        const TTimerId id = ++FLastId;
        FTimers[id] = {FNow + interval, interval, periodic, std::move(task)};
        return id;
    }

    void KillTimer(TTimerId id) override { FTimers.erase(id); }

    void ProcessMessages() override { RunPosted(); }

    // Runs the posted tasks, including those they post.
    void RunPosted()
    {
        while (!FTasks.empty()) {
            auto task = std::move(FTasks.front());
            FTasks.erase(FTasks.begin());
            task();
        }
    }

    // Moves the clock forward, firing timers that fall due on the way.
    void Advance(std::chrono::milliseconds step)
    {
        const auto until = FNow + step;
        for (;;) {
            auto next = FTimers.end();
            for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
                if (it->second.Due <= until && (next == FTimers.end() || it->second.Due < next->second.Due)) next = it;
            if (next == FTimers.end()) break;
            FNow = next->second.Due;
            auto task = next->second.Task;
            if (next->second.Periodic) next->second.Due += next->second.Interval;
            else FTimers.erase(next);
            task();
        }
        FNow = until;
    }

    std::size_t TimerCount() const { return FTimers.size(); }
    // How far the clock has been moved since the loop was made.
    std::chrono::milliseconds Now() const { return FNow; }

private:
    struct TEntry {
        std::chrono::milliseconds Due, Interval;
        bool Periodic;
        TTask Task;
    };
    std::vector<TTask> FTasks;
    std::map<TTimerId, TEntry> FTimers;
    std::chrono::milliseconds FNow{0};
    TTimerId FLastId = 0;
};
