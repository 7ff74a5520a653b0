#pragma once
// A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes one line
// to standard error naming the app or plug-in code that ran (TRunningCode),
// then ends the process by the same signal, so a service manager sees why.
// Signals that already have a handler (a sanitizer's) are left to it.
void qbInstallCrashReport();

