/*
 * Holds and releases the same three signals from one shared set, and turns a signal the main
 * thread takes into the form's reopen, reload, drain or close.
 */
#include "SignalPolicy.h"

#include <signal.h>

#include <initializer_list>

#include "LogLine.h"
#include "MainForm.h"

namespace {
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, number);
    return set;
}
}  // namespace

void qbHoldStopSignals()
{
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void qbReleaseStopSignals()
{
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool qbTakeStopSignal(TMainForm& form, int number)
{
    if (number == SIGHUP) {
        form.ReopenAccessLog();
        form.ReloadCertificate();
        return false;
    }
    // BeginDrain is false when there is nothing to wait for or a drain runs already, so a second
    // SIGTERM falls through and closes.
    if (number == SIGTERM && form.BeginDrain()) {
        qbLog(ELogLevel::Info, "Quibo Server draining");
        return false;
    }
    return true;
}
