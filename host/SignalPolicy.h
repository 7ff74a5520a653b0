#pragma once
// The server's signal policy, for both start-ups (headless and the console).
// SIGINT, SIGTERM and SIGHUP are held from the first line of main until the
// handlers that close, drain or reopen the access log are in place: a signal
// that comes during the start (logrotate's SIGHUP above all) waits for them
// instead of ending the server by default. Threads started meanwhile inherit
// the hold, so the main thread alone takes these signals.

// Holds the signals in the calling thread; call first thing in main.
void qbHoldStopSignals();
// Lets them through in the calling thread once the handlers are installed;
// a signal that came meanwhile is taken now.
void qbReleaseStopSignals();

class TMainForm;

// What a signal asks of the running server: SIGHUP opens the access log
// anew (logrotate moved it) and reads the TLS certificate again (it was
// renewed); the first SIGTERM drains, so a restart loses
// no page; SIGINT, or SIGTERM again, closes at once. True when the server
// is to close now.
bool qbTakeStopSignal(TMainForm& form, int number);
