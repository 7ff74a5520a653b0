#pragma once
// Talking to the page a form is shown on, from app code: another form,
// dialogs, notices, cookies, and the facts the page reported about itself.
// Everything here takes effect when the current event is answered.
#include <string>
#include <string_view>

#include <quibo/Classes.h>

class TForm;

namespace qb {

// Answer the current event with the whole page of next instead of updates.
// When current is a page's session, next becomes a session of its own: the
// server frees it once its page has gone, as it does the first one.
QB_API void ShowForm(TForm* current, TForm* next);

// Script the page runs after this event's updates, with the page's Vue
// instance as `this`.
QB_API void RunScript(TForm* form, std::string_view script);

// Opens the page's input dialog. The answer comes back through the form's
// OnStartDock; read it with InteractionMethod() and InteractionValue().
QB_API void InputQuery(TForm* form, std::string_view caption, std::string_view prompt, std::string_view value,
                       std::string_view method = "processinputquery");
QB_API std::string InteractionMethod(const TForm* form);
QB_API std::string InteractionValue(const TForm* form);

// A short message at the top of the page, or a notice in a corner.
enum class TMessageKind { Info, Success, Warning, Error };
QB_API void ShowMessage(TForm* form, std::string_view text, TMessageKind kind = TMessageKind::Info);
QB_API void Notify(TForm* form, std::string_view title, std::string_view text);

// Cookies: set in the browser; read from what the page reported.
QB_API void SetCookie(TForm* form, std::string_view name, std::string_view value, int days = 30);
QB_API std::string Cookie(const TForm* form, std::string_view name);

// What the page reported: "screenwidth", "screenheight", "innerwidth",
// "os" (1 PC, 2 Android, 3 iPhone, 4 tablet, 0 unknown), "params", ... as
// text; empty when unknown.
QB_API std::string PageFact(const TForm* form, std::string_view name);
// One parameter of the page's address query ("shop.qb?id=7": "id" gives "7").
QB_API std::string QueryParam(const TForm* form, std::string_view name);
// A phone-sized page: a narrow window or a phone's device class.
QB_API bool IsPhone(const TForm* form);

// text as a script string literal, safe to splice into RunScript.
QB_API std::string ScriptString(std::string_view text);

}  // namespace qb
