#pragma once
// Rules on controls that the server, the component plug-ins and the test
// kit apply alike, so that a test sees what a page gets.
#include <cstdint>

class TComponent;
class TControl;
class TForm;
class TTimer;

// The form that owns the component (the form whose FindComponent finds
// it), and its handle; null and 0 when there is none.
const TForm* qbOwnerForm(const TComponent& component);
std::int64_t qbOwnerHandle(const TComponent& component);

// Whether the user could have reached the control: it and every parent up
// to its form are visible and enabled. Events for other controls are
// ignored, so a crafted message cannot click a disabled button.
bool qbTakesInput(const TControl& control);

// Whether the form hears of its page's screen (OnMouseUp or OnResize
// assigned): its page then reports every resize and turn.
bool qbHearsScreen(const TForm& form);

// Where a timer runs, as its DesignInfo says: in the server, in the page,
// or in the page and shown enabled to app code that runs now (the code
// can stop it; when the code returns, the timer goes back to the page).
inline constexpr int qbTimerInServer = 0, qbTimerInPage = 1, qbTimerShown = 2;

// Keeps a timer in the page: an enabled timer is disabled in the server
// and marked as running in the page, as the page builder does. A timer
// shown to running code stays as it is: that code may pump the loop, and
// what answers in between must not stop its timers under it.
void qbMoveTimerToPage(TTimer& timer);
bool qbRunsInPage(const TTimer& timer);
