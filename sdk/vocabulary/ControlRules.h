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

// Keeps a timer in the page: an enabled timer is disabled in the server
// and marked (DesignInfo 1) as running in the page, as the page builder does.
void qbMoveTimerToPage(TTimer& timer);
bool qbRunsInPage(const TTimer& timer);
