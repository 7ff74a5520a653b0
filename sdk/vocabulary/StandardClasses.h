#pragma once
// The classes whose plug-ins ship with the server. The build makes one
// plug-in per name listed here (components/CMakeLists.txt reads this list),
// and the update tracker trusts only these plug-ins to draw from the
// component and its parents alone.
#include <algorithm>
#include <iterator>
#include <string_view>

inline constexpr std::string_view qbStandardClasses[] = {
    "TButton",
    "TCheckBox",
    "TComboBox",
    "TDateTimePicker",
    "TEdit",
    "TFileUpload",
    "TForm",
    "TImage",
    "TLabel",
    "TListBox",
    "TMainMenu",
    "TMemo",
    "TPageControl",
    "TPanel",
    "TProgressBar",
    "TRadioButton",
    "TSpinEdit",
    "TStringGrid",
    "TTabSheet",
    "TTimer",
    "TTrackBar",
    "TTreeView",
};

inline bool qbIsStandardClass(std::string_view className)
{
    return std::find(std::begin(qbStandardClasses), std::end(qbStandardClasses), className) !=
           std::end(qbStandardClasses);
}
