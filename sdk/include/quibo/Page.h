#pragma once
// Talking to the page a form is shown on, from app code: another form,
// dialogs, notices, cookies, and the facts the page reported about itself.
// Everything here takes effect when the current event is answered.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Classes.h>

class TForm;

// The answer of a message box: the button chosen, as the desktop numbers it.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                              mrNo = 7, mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

// The buttons a message box may offer; each answers the result of its name.
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbClose };
using enum TMsgDlgBtn;
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;
// The icon and the default caption of a message box.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;

namespace qb {

// Answer the current event with the whole page of next instead of updates.
// When current is a page's session, next becomes a session of its own: the
// server frees it once its page has gone, as it does the first one.
QB_API void ShowForm(TForm* current, TForm* next);

// Script the page runs after this event's updates, with the page's Vue
// instance as `this`.
QB_API void RunScript(TForm* form, std::string_view script);

// Opens the page's input dialog. The answer comes back, as typed, through
// the form's OnStartDock; read it with InteractionMethod() and
// InteractionValue(). Only an answer under this method counts, once; a
// second query before the answer replaces the first.
QB_API void InputQuery(TForm* form, std::string_view caption, std::string_view prompt, std::string_view value,
                       std::string_view method = "processinputquery");
QB_API std::string InteractionMethod(const TForm* form);
QB_API std::string InteractionValue(const TForm* form);

// Opens a message box in the page. The buttons show in the desktop's order
// (Yes, No, OK, Cancel, Abort, Retry, Ignore, All, No to All, Yes to All,
// Close), the first one as the default; none at all means OK. The box
// closes with Esc or its X only where a button means that: Cancel, else
// Close, else the only button. The chosen button comes back as its result,
// to answer (called once) or, without one, to nobody. A box opened while
// another one waits replaces it, and the first one's answer never comes.
using TMessageAnswer = std::function<void(TModalResult)>;
QB_API void MessageBox(TForm* form, std::string_view text, std::string_view caption, const TMsgDlgButtons& buttons,
                       TMessageAnswer answer = {}, TMsgDlgType type = mtCustom);
// The same with the caption and icon of the type ("Confirm" and a question
// mark for mtConfirmation, ...); mtCustom takes the application's title.
QB_API void MessageDlg(TForm* form, std::string_view text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                       TMessageAnswer answer = {});
// For the server: the dialog of the form that waits for an answer of this
// method and value; None when no open dialog does (for a message box, the
// value must be a button it offered).
enum class TDialogKind { None, MessageBox, InputQuery };
QB_API TDialogKind WaitingDialog(const TForm* form, std::string_view method, std::string_view value);
// Closes that dialog, so that its answer counts once, and calls a message
// box's answer. False, and nothing closed or called, when none waits.
QB_API bool TakeAnswer(TForm* form, std::string_view method, std::string_view value);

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
