#pragma once
// What a page reports about its screen and window, one list: init sends
// them all, and so does every change of the window's size. Each lands in
// the form's bag under its own name, where PageFact reads it.
#include <array>
#include <string_view>

class TForm;
class TClientMessage;

inline constexpr std::array<std::string_view, 13> qbScreenFacts = {
    "os",         "screenwidth", "screenheight", "innerwidth", "innerheight", "clientwidth",      "clientheight",
    "availwidth", "availheight", "bodywidth",    "bodyheight", "orientation", "devicepixelratio",
};

// Copies into the form's bag each screen fact the message carries.
void qbStoreScreenFacts(TForm* form, const TClientMessage& message);
