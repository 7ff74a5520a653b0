#pragma once
// Keys from the page. The page sends a key event only for a control (or a
// form) that has a handler for it, with the value "code,modifiers": the key
// code (OnKeyDown, OnKeyUp) or the character (OnKeyPress), and 1 Shift +
// 2 Ctrl + 4 Alt.
#include <string>
#include <string_view>

class TComponent;
class TWinControl;

// The key events the page sends for the control, as letters: "d" key down,
// "p" key press, "u" key up; counting its form's handlers when the form
// previews keys. Empty for a control that hears none.
std::string qbKeyEvents(const TWinControl& control);

// Whether the event ("onkeydown", "onkeypress", "onkeyup") is a key event.
// It then runs the handlers of a control that takes keys: the form's first
// when it previews keys (and the control's only while the key is not set
// to 0), then the control's. A value the page cannot have sent, or a
// component that takes no keys, runs nothing.
bool qbKeyEvent(TComponent& component, std::string_view event, std::string_view value);
