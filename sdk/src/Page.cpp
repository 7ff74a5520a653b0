/*
 * Lets server code drive a form's browser page: each call builds a script and appends it to the
 * form's HelpFile, and facts the page reported are read from the JSON kept in the form's Hint.
 * Message boxes and input queries are remembered by form handle until TakeAnswer matches an
 * incoming method and value to the dialog waiting for it, clears it and runs the box's callback. A
 * form has at most one box and one query waiting, and a new one replaces the old.
 */
#include <quibo/Page.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include <quibo/Forms.h>
#include <quibo/HintJson.h>
#include <quibo/SysUtils.h>
#include <quibo/TextCoding.h>

namespace qb {
namespace {
using TJson = nlohmann::ordered_json;

// The form's bag as it was last parsed; an empty object unless Hint is one.
std::shared_ptr<const TJson> Bag(const TForm* form)
{
    // One shared empty object stands in whenever Hint does not parse to a JSON object, unparsable
    // text included, so callers look keys up without checks.
    static const auto empty = std::make_shared<const TJson>(TJson::object());
    auto bag = HintJson(*form);
    return bag->is_object() ? bag : empty;
}

std::string Text(const TJson& value)
{
    // Strings come back unquoted, null as empty, anything else as its JSON text, so 5 gives "5"
    // and true gives "true".
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}
}  // namespace

std::string ScriptString(std::string_view text)
{
    // The quotes are added here; AppendScriptEscaped supplies the body between them.
    std::string literal = "\"";
    AppendScriptEscaped(literal, text);
    literal += '"';
    return literal;
}

void ShowForm(TForm* current, TForm* next)
{
    current->SetHelpKeyword("create");
    // The next form is recorded by handle in current's Tag. If current snaps the screen and next
    // does not, next takes over current's snap buffer.
    current->SetTag(next->Handle());
    if (current->ScreenSnap() && !next->ScreenSnap()) {
        next->SetSnapBuffer(current->SnapBuffer());
        next->SetScreenSnap(true);
    }
}

void RunScript(TForm* form, std::string_view script)
{
    // Scripts accumulate in HelpFile in the order they were issued.
    form->SetHelpFile(form->HelpFile() + std::string(script));
}

std::string InteractionMethod(const TForm* form) { return PageFact(form, "interactionmethod"); }
std::string InteractionValue(const TForm* form) { return PageFact(form, "interactionvalue"); }

namespace {
struct TButtonKind {
    TMsgDlgBtn Button;
    TModalResult Result;
    const char* Caption;
};
// In the order a box shows them.
constexpr TButtonKind ButtonKinds[] = {
    {mbYes, mrYes, "Yes"},
    {mbNo, mrNo, "No"},
    {mbOK, mrOk, "OK"},
    {mbCancel, mrCancel, "Cancel"},
    {mbAbort, mrAbort, "Abort"},
    {mbRetry, mrRetry, "Retry"},
    {mbIgnore, mrIgnore, "Ignore"},
    {mbAll, mrAll, "All"},
    {mbNoToAll, mrNoToAll, "No to All"},
    {mbYesToAll, mrYesToAll, "Yes to All"},
    {mbClose, mrClose, "Close"},
};

struct TTypeLook {
    const char* Caption;
    const char* Icon;
    const char* Color;
};
// Indexed by the TMsgDlgType value, so rows must follow that enum's order; for mtCustom MessageDlg
// uses the application title rather than a row's caption.
constexpr TTypeLook TypeLooks[] = {
    {"Warning", "el-icon-warning", "#E6A23C"},
    {"Error", "el-icon-error", "#F56C6C"},
    {"Information", "el-icon-info", "#909399"},
    {"Confirm", "el-icon-question", "#409EFF"},
    {"", "", ""},
};

// Method is the name the answer must arrive under, Offered the results the shown buttons send,
// Answer the callback run with the chosen result.
struct TWaitingBox {
    std::string Method;
    std::vector<TModalResult> Offered;
    TMessageAnswer Answer;
};

// The dialogs a form's page shows, until their answers come, by form handle:
// a page has one message box and one input query, so a dialog opened while
// another of its kind waits replaces it. An answer counts only for a dialog
// that waits for it, and only once. The entries of forms that are gone
// meanwhile are dropped when a dialog opens.
struct TWaitingDialogs {
    std::optional<TWaitingBox> Box;
    std::optional<std::string> Query;  // the method the input query answers under
};

std::unordered_map<std::int64_t, TWaitingDialogs>& WaitingDialogs()
{
    static std::unordered_map<std::int64_t, TWaitingDialogs> dialogs;
    return dialogs;
}

TWaitingDialogs& OpenDialogs(TForm* form)
{
    // Entries whose handle Screen no longer finds are erased first, all of them when there is no
    // Screen; operator[] then creates this form's entry if needed.
    std::erase_if(WaitingDialogs(), [](const auto& entry) { return !Screen || !Screen->FindForm(entry.first); });
    return WaitingDialogs()[form->Handle()];
}

// The box a value answers: one waiting under method that offered that button.
bool AnswersBox(const TWaitingDialogs& dialogs, std::string_view method, std::string_view value)
{
    if (!dialogs.Box || dialogs.Box->Method != method) return false;
    // The value must be a whole number in int range and one of the offered results; other text, or
    // a number no button sends, leaves the box waiting.
    const auto result = ParseWholeNumber(value, INT_MIN, INT_MAX);
    const auto& offered = dialogs.Box->Offered;
    return result && std::find(offered.begin(), offered.end(), static_cast<TModalResult>(*result)) != offered.end();
}
}  // namespace

void InputQuery(TForm* form, std::string_view caption, std::string_view prompt, std::string_view value,
                std::string_view method)
{
    RunScript(form, "this.input_query_caption=" + ScriptString(caption) + ";this.input_query_inputname=" +
                        ScriptString(prompt) + ";this.input_query_inputdefault=" + ScriptString(value) +
                        ";this.input_query_method=" + ScriptString(method) + ";this.input_query_visible=true;");
    // Replaces any query already waiting for this form; only the newest method answers.
    OpenDialogs(form).Query = std::string(method);
}

void MessageBox(TForm* form, std::string_view text, std::string_view caption, const TMsgDlgButtons& buttons,
                TMessageAnswer answer, TMsgDlgType type)
{
    // Each box has a method of its own, so that the answer of one that was
    // replaced meanwhile never counts for the next.
    static std::uint64_t boxes = 0;
    TWaitingBox box{"messagebox." + std::to_string(++boxes), {}, std::move(answer)};
    std::string shown;
    for (const auto& kind : ButtonKinds) {
        // With no buttons asked for, OK alone is shown. Buttons come out in ButtonKinds order, not
        // the argument's order, and Offered lists the same set.
        const bool wanted = buttons.empty() ? kind.Button == mbOK
                                            : std::find(buttons.begin(), buttons.end(), kind.Button) != buttons.end();
        if (!wanted) continue;
        if (!shown.empty()) shown += ',';
        shown += "{r:" + std::to_string(kind.Result) + ",t:\"" + kind.Caption + "\"}";
        box.Offered.push_back(kind.Result);
    }
    // The result sent on escape: the only button if there is one, else mrNone; mrClose takes over
    // when offered, and mrCancel over that, being checked later. So Yes/No/Cancel escapes with
    // mrCancel, Yes/No with mrNone.
    TModalResult escape = box.Offered.size() == 1 ? box.Offered.front() : mrNone;
    for (TModalResult closing : {mrClose, mrCancel})
        if (std::find(box.Offered.begin(), box.Offered.end(), closing) != box.Offered.end()) escape = closing;
    const TTypeLook& look = TypeLooks[static_cast<int>(type)];
    RunScript(form, "this.message_box_caption=" + ScriptString(caption) + ";this.message_box_text=" + ScriptString(text) +
                        ";this.message_box_icon=\"" + look.Icon + "\";this.message_box_color=\"" + look.Color +
                        "\";this.message_box_buttons=[" + shown + "];this.message_box_escape=" + std::to_string(escape) +
                        ";this.message_box_method=" + ScriptString(box.Method) + ";this.message_box_visible=true;");
    // Replaces any box still waiting for this form, whose older method then no longer matches.
    OpenDialogs(form).Box = std::move(box);
}

void MessageDlg(TForm* form, std::string_view text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                TMessageAnswer answer)
{
    // mtCustom boxes take the application title as caption, or an empty one with no Application.
    const std::string caption =
        type == mtCustom ? (Application ? Application->Title() : std::string()) : TypeLooks[static_cast<int>(type)].Caption;
    MessageBox(form, text, caption, buttons, std::move(answer), type);
}

TDialogKind WaitingDialog(const TForm* form, std::string_view method, std::string_view value)
{
    // Only looks: unlike OpenDialogs it neither prunes nor creates entries. A box is checked
    // before a query.
    const auto found = WaitingDialogs().find(form->Handle());
    if (found == WaitingDialogs().end()) return TDialogKind::None;
    if (AnswersBox(found->second, method, value)) return TDialogKind::MessageBox;
    if (found->second.Query == method) return TDialogKind::InputQuery;
    return TDialogKind::None;
}

bool TakeAnswer(TForm* form, std::string_view method, std::string_view value)
{
    const TDialogKind kind = WaitingDialog(form, method, value);
    if (kind == TDialogKind::None) return false;
    // WaitingDialog found this entry, so the lookup cannot miss.
    const auto found = WaitingDialogs().find(form->Handle());
    TWaitingDialogs& waiting = found->second;
    // Taken before the call: the answer may open the next dialog.
    TMessageAnswer answer;
    if (kind == TDialogKind::MessageBox) {
        answer = std::move(waiting.Box->Answer);
        waiting.Box.reset();
    } else {
        waiting.Query.reset();
    }
    // The form's entry goes once nothing waits on it.
    if (!waiting.Box && !waiting.Query) WaitingDialogs().erase(found);
    // An input query leaves answer empty, so only true is returned and the value is the caller's
    // to use.
    if (answer) {
        // A box is only answered by a number it offered.
        answer(static_cast<TModalResult>(ParseWholeNumber(value, INT_MIN, INT_MAX).value_or(mrNone)));
    }
    return true;
}

void ShowMessage(TForm* form, std::string_view text, TMessageKind kind)
{
    // Indexed by TMessageKind, so rows follow that enum's order.
    static constexpr const char* Types[] = {"info", "success", "warning", "error"};
    RunScript(form, "this.$message({message:" + ScriptString(text) + ",type:\"" + Types[static_cast<int>(kind)] +
                        "\",showClose:true});");
}

void Notify(TForm* form, std::string_view title, std::string_view text)
{
    RunScript(form, "this.$notify({title:" + ScriptString(title) + ",message:" + ScriptString(text) + "});");
}

void SetCookie(TForm* form, std::string_view name, std::string_view value, int days)
{
    RunScript(form, "this.qbsetcookie(" + ScriptString(name) + "," + ScriptString(value) + "," + std::to_string(days) + ");");
}

std::string Cookie(const TForm* form, std::string_view name)
{
    const auto bag = Bag(form);
    // A missing or non-object "_cookies" entry, or a missing name in it, gives "".
    const auto cookies = bag->find("_cookies");
    if (cookies == bag->end() || !cookies->is_object()) return {};
    const auto value = cookies->find(std::string(name));
    return value == cookies->end() ? std::string() : Text(*value);
}

std::string PageFact(const TForm* form, std::string_view name)
{
    const auto bag = Bag(form);
    const auto value = bag->find(std::string(name));
    return value == bag->end() ? std::string() : Text(*value);
}

std::string QueryParam(const TForm* form, std::string_view name)
{
    // The query as the browser sent it ("a=1&b=x%20y").
    return QueryValue(PageFact(form, "params"), name);
}

bool IsPhone(const TForm* form)
{
    const std::string os = PageFact(form, "os");
    // An os fact of "2" or "3" counts as a phone; otherwise innerwidth must be a whole number from
    // 1 to 599, so "375" is a phone, while "800", "0" or no width is not.
    if (os == "2" || os == "3") return true;
    const std::string width = PageFact(form, "innerwidth");
    return ParseWholeNumber(width, 1, 599).has_value();
}

}  // namespace qb
