// Background work's rules: closures reach a live form only, cancelled work
// hands nothing back, a full queue refuses clearly, and the stop releases
// work waiting in Synchronize.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <quibo/Quibo.h>
#include <quibo/RunningCode.h>

#include "ManualExecutor.h"

namespace {
// A core loop run by hand and a stepped pool: work runs only when stepped.
class BackgroundWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        qbSetBackgroundStepped(true);
        qbSetBackgroundLimits(0, 1024);
    }
    void TearDown() override
    {
        qbStopBackground(std::chrono::seconds(5));
        Loop.RunPosted();
        qbSetBackgroundStepped(false);
    }

    // Steps the work once and runs what it handed back.
    TBackgroundStep Step()
    {
        const TBackgroundStep step = qbStepBackground();
        Loop.RunPosted();
        return step;
    }

    TManualExecutor Loop;
};

class TCounterForm : public TForm {
    QB_CLASS(TCounterForm, TForm)
    using TForm::TForm;

    int Value = 0;
};

// Each case: work that queues a closure per round until cancelled, and what
// happens to the form or the work between the rounds.
TEST_F(BackgroundWork, ClosuresReachOnlyALiveFormOfWorkNotCancelled)
{
    enum class TBetween { Nothing, FreeForm, Terminate };
    struct TCase {
        const char* Name;
        TBetween Between;
        int ClosuresRun;      // closures that reached the form
        bool TerminatedSeen;  // the work saw Terminated and stopped early
        bool OnTerminateRun;
    } cases[] = {
        {"form alive", TBetween::Nothing, 3, false, true},
        // The closure of the first round waits in the loop when the form goes.
        {"form freed before the closure", TBetween::FreeForm, 0, true, false},
        {"cancelled", TBetween::Terminate, 0, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = new TCounterForm(nullptr);
        const TFormRef<TCounterForm> ref(form);
        auto counter = std::make_shared<std::atomic<int>>(0);
        auto sawTerminated = std::make_shared<std::atomic<bool>>(false);
        bool onTerminate = false;
        TThread* thread = nullptr;
        {
            // Started from the form's handler: the work belongs to the form.
            const TRunningCode running(form, "onclick");
            thread = TThread::CreateAnonymousThread([form, counter, sawTerminated] {
                for (int round = 0; round < 3; ++round) {
                    if (TThread::CheckTerminated()) {
                        *sawTerminated = true;
                        return;
                    }
                    // Captures the raw form: run after the form is freed it
                    // would write freed memory, which the sanitizer reports.
                    TThread::Queue(nullptr, [form] { ++form->Value; });
                    ++*counter;
                }
            });
        }
        thread->OnTerminate = [&onTerminate](TThread*) { onTerminate = true; };
        thread->Start();
        EXPECT_EQ(qbBackgroundCounts().Queued, 1u);

        // The first round hands its closure back; the test acts before it runs.
        ASSERT_EQ(qbStepBackground(), TBackgroundStep::HandedBack);
        if (c.Between == TBetween::FreeForm) delete form;
        if (c.Between == TBetween::Terminate) thread->Terminate();
        Loop.RunPosted();
        while (Step() != TBackgroundStep::Ended) {
        }
        Loop.RunPosted();

        EXPECT_EQ(sawTerminated->load(), c.TerminatedSeen);
        EXPECT_EQ(*counter, c.TerminatedSeen ? 1 : 3);
        if (TCounterForm* live = ref.Get()) EXPECT_EQ(live->Value, c.ClosuresRun);
        else EXPECT_EQ(c.Between, TBetween::FreeForm);
        EXPECT_EQ(onTerminate, c.OnTerminateRun);
        EXPECT_FALSE(qbBackgroundBusy());
        delete ref.Get();
    }
}

// Synchronize waits for its closure on the core thread and takes back what
// the closure threw; on the core thread it runs at once.
TEST_F(BackgroundWork, SynchronizeRunsOnTheCoreAndRethrows)
{
    TForm form(nullptr);
    std::atomic<int> seen{0};
    std::string caught;
    auto* thread = TThread::CreateAnonymousThread([&] {
        TThread::Synchronize(nullptr, [&] { form.SetCaption("from the work"); });
        seen = 1;
        try {
            TThread::Synchronize(nullptr, [] { throw std::runtime_error("closure failed"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
    });
    thread->SetForm(&form);
    thread->Start();
    EXPECT_EQ(Step(), TBackgroundStep::HandedBack);
    EXPECT_EQ(form.Caption(), "from the work");
    EXPECT_EQ(seen, 0);  // still waiting for its turn
    EXPECT_EQ(Step(), TBackgroundStep::HandedBack);
    EXPECT_EQ(Step(), TBackgroundStep::Ended);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(caught, "closure failed");

    bool ranAtOnce = false;
    TThread::Synchronize(nullptr, [&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
}

// A full queue refuses with an error the app can show; the failed thread
// frees itself; failing work is counted and the pool goes on.
TEST_F(BackgroundWork, FullQueueRefusesAndFailuresAreCounted)
{
    qbSetBackgroundLimits(1, 2);
    const TBackgroundCounts before = qbBackgroundCounts();
    TThread::CreateAnonymousThread([] { throw std::runtime_error("import failed"); })->Start();
    TThread::CreateAnonymousThread([] {})->Start();
    try {
        TThread::CreateAnonymousThread([] {})->Start();
        ADD_FAILURE() << "a third work was queued";
    } catch (const EThreadQueueFull& e) {
        EXPECT_NE(std::string(e.what()).find("maxqueuedwork"), std::string::npos) << e.what();
    }
    EXPECT_EQ(qbBackgroundCounts().Queued, 2u);
    EXPECT_EQ(Step(), TBackgroundStep::Ended);
    EXPECT_EQ(Step(), TBackgroundStep::Ended);
    EXPECT_EQ(Step(), TBackgroundStep::Quiet);
    const TBackgroundCounts after = qbBackgroundCounts();
    EXPECT_EQ(after.Failed - before.Failed, 1u);
    EXPECT_EQ(after.Finished - before.Finished, 1u);
    EXPECT_EQ(after.Queued, 0u);
}

// The real pool: work blocked in Synchronize while the core thread runs no
// closure is released when its form is freed, or by the stop, which then
// returns: nothing waits for a core that will not come.
TEST(BackgroundPool, SynchronizeIsReleasedByTheFormsEndAndByTheStop)
{
    for (const bool freeForm : {true, false}) {
        SCOPED_TRACE(freeForm ? "form freed" : "stop");
        TManualExecutor loop;  // never run while the work waits
        qbSetBackgroundStepped(false);
        auto* form = new TForm(nullptr);
        auto released = std::make_shared<std::atomic<bool>>(false);
        auto waiting = std::make_shared<std::atomic<bool>>(false);
        auto* thread = TThread::CreateAnonymousThread([released, waiting] {
            *waiting = true;
            TThread::Synchronize(nullptr, [] { ADD_FAILURE() << "the closure ran for a cancelled work"; });
            *released = true;
        });
        thread->SetForm(form);
        thread->Start();
        while (!*waiting) std::this_thread::yield();
        if (freeForm) {
            delete form;
            form = nullptr;
            while (!*released) std::this_thread::yield();
        }
        qbStopBackground(std::chrono::seconds(30));
        EXPECT_TRUE(*released);
        EXPECT_FALSE(qbBackgroundBusy());
        loop.RunPosted();  // what was posted meanwhile is dropped
        delete form;
    }
    qbSetBackgroundStepped(false);
}

// Workers run at a lower priority than the thread that started them, so
// that the core thread wins the processor from long work.
TEST(BackgroundPool, WorkersGiveWayToTheCoreThread)
{
    TManualExecutor loop;
    qbSetBackgroundStepped(false);
    auto seen = std::make_shared<std::atomic<int>>(-100);
    TThread::CreateAnonymousThread([seen] { *seen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); })->Start();
    for (int i = 0; i < 5000 && *seen == -100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qbStopBackground(std::chrono::seconds(5));
    loop.RunPosted();
    EXPECT_EQ(*seen, std::min(19, ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())) + 10));
}
}  // namespace
