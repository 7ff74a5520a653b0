#pragma once
// What a page reports about its screen and window, one list: init sends
// them all, and so does every change of the window's size. Each lands in
// the form's bag under its own name, where PageFact reads it.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TForm;
class TClientMessage;

inline constexpr std::array<std::string_view, 13> qbScreenFacts = {
    "os",         "screenwidth", "screenheight", "innerwidth", "innerheight", "clientwidth",      "clientheight",
    "availwidth", "availheight", "bodywidth",    "bodyheight", "orientation", "devicepixelratio",
};

// Each screen fact the message carries, as the bag stores it (qbSetProps).
std::vector<std::pair<std::string_view, std::string>> qbScreenFactValues(const TClientMessage& message);
// Copies into the form's bag each screen fact the message carries.
void qbStoreScreenFacts(TForm* form, const TClientMessage& message);

// Tells a form of its page's screen: OnMouseUp (Button mbRight in
// landscape, that is at an angle other than 0 or 180, the device class as
// the shift state, the screen's size), then OnResize, each when assigned.
// False when app code freed the form.
bool qbTellScreen(TForm* form, int os, int angle, int width, int height);

// A form shown in the place of from's page takes over what that page
// reported (the screen facts, the address's query, the peer, the page's
// number) and is told of the screen as the first form was.
bool qbTakeOverPage(const TForm* from, TForm* to);
