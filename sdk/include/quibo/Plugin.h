#pragma once
// The boundary between the server and its plug-in libraries.
//
// A component plug-in (vcls/qb<class>.so) exports up to seven functions that
// render controls of one class into page fragments and apply browser events
// to them, and may name the parts of the UI library its controls use; an app plug-in (apps/<name>.so) exports qbLoad, which builds the
// app's form. Texts cross the boundary as NUL-terminated UTF-8. A text that a
// plug-in returns is allocated with malloc and becomes the server's, which
// frees it; texts passed in stay the server's and are valid for the call.
#include <string_view>

#include <quibo/Classes.h>

class TADOConnection;
class TApplication;
class TComponent;
class TForm;
class TScreen;

extern "C" {
// A fragment: one JSON array whose string elements are lines of output.
typedef char* (*PqbGetHead)(TComponent* ACtrl);
typedef char* (*PqbGetTail)(TComponent* ACtrl);
typedef char* (*PqbGetData)(TComponent* ACtrl);
typedef char* (*PqbGetMount)(TComponent* ACtrl);
typedef char* (*PqbGetExtra)(TComponent* ACtrl);
// Update lines: script statements that set the control's page data.
typedef char* (*PqbGetMethod)(TComponent* ACtrl);
// AData is the whole client message as compact JSON; the result is ignored.
typedef char* (*PqbGetEvent)(TComponent* ACtrl, const char* AData);
// The UI library parts the plug-in's controls use, for every control of its
// class: a JSON array of part names (element-ui's component names, "table",
// "date-picker"), empty when they use none. A page whose plug-ins all say
// loads just those parts; without the export a page loads the whole library.
typedef char* (*PqbGetParts)();
// AParams is the compact JSON object of init parameters.
typedef TForm* (*PqbLoad)(const char* AParams, TADOConnection* AConnection, TApplication* AApp, TScreen* AScreen);
}

// Export names, looked up exactly.
inline constexpr const char* qbGetHeadName = "qbGetHead";
inline constexpr const char* qbGetTailName = "qbGetTail";
inline constexpr const char* qbGetDataName = "qbGetData";
inline constexpr const char* qbGetMountedName = "qbGetMounted";
inline constexpr const char* qbGetExtraName = "qbGetExtra";
inline constexpr const char* qbGetMethodName = "qbGetMethod";
inline constexpr const char* qbGetEventName = "qbGetEvent";
inline constexpr const char* qbGetPartsName = "qbGetParts";
inline constexpr const char* qbLoadName = "qbLoad";

// Marks a plug-in export: `QB_EXPORT char* qbGetHead(TComponent* ACtrl)`.
#define QB_EXPORT extern "C" __attribute__((visibility("default")))

// A malloc'ed copy of text, for a plug-in to return.
QB_API char* qbNewText(std::string_view text);
// Frees a text a plug-in returned (nullptr is fine).
QB_API void qbFreeText(char* text);
