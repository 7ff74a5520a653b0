#pragma once
// The periodic status of the server: the caption with the count of live
// forms, the uptime text, and the sweep that ends sessions past their
// deadline.
#include <functional>
#include <string>

// "Quibo Server --- Count : N", N = forms on screen minus the console;
// " --- Draining" follows while the server drains.
std::string qbStatusCaption(int formCount, bool draining = false);

// The live session forms: those of the screen's list marked as a page's session.
int qbSessionCount();

// "持续 " + the uptime in seconds, minutes or hours (one decimal); in
// English "Up " + the same.
std::string qbUptimeText(double elapsedSeconds, bool chinese = true);

// Rounds halves to even, as the deadlines and trace lines do.
int qbRoundHalfEven(double value);

struct TSweepHooks {
    std::function<double()> ElapsedSeconds;        // read afresh for each form
    std::function<void(const std::string&)> Trace;   // the "[Destroy]" line
    std::function<void(const std::string&)> Report;  // an app's close failed
};

// Closes and frees every session form whose deadline is below the elapsed
// seconds, from the last form to the first, except busy ones. A form whose
// close throws is reported, freed all the same, and the sweep goes on.
// The count of forms it freed.
int qbSweepSessions(const TSweepHooks& hooks);
