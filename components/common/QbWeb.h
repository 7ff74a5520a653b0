#pragma once
// What the standard component plug-ins share: safe text for the page,
// fragment and member lines, the style of a control, reading events and
// running app code. Linked statically into every plug-in.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quibo/Quibo.h>

#include "ControlRules.h"
#include "KeyEvents.h"
#include "QbLayout.h"

namespace qbw {

using TLines = std::vector<std::string>;

// A JavaScript (and JSON) string literal that is safe inside a <script>
// block, an HTML attribute and a Vue template: pure ASCII, with < > & ' [
// and line separators written as \u escapes, so app text can never close a
// tag, start markup or be taken for a page placeholder ("[!handle!]").
// Invalid UTF-8 is dropped.
std::string Js(std::string_view text);

// A fragment as the server wants it: one JSON array of the lines, in a
// malloc'ed text.
std::string FragmentText(const TLines& lines);
char* NewFragment(const TLines& lines);
// The fragment of blank-separated part names.
char* PartsFragment(std::string_view names);


// A JavaScript object literal built member by member: {a:"x",b:1}.
class TObj {
public:
    TObj& Str(std::string_view key, std::string_view value);
    TObj& Int(std::string_view key, long long value);
    TObj& Bool(std::string_view key, bool value);
    TObj& Raw(std::string_view key, std::string_view value);
    std::string Text() const { return FText + "}"; }

private:
    TObj& Key(std::string_view key);
    std::string FText = "{";
};

// A JavaScript array literal of strings.
std::string StrArray(const std::vector<std::string>& items);

// What the style of a control carries beyond position, size and visibility.
struct TStyleOptions {
    // Paint Color as the background: always (panels, labels), never
    // (Element widgets keep their look), or only when it differs from the
    // class's default colour.
    enum class TBack { Always, Never, WhenSet } Back = TBack::WhenSet;
    TColor DefaultColor = clBtnFace;
    // Left at its defaults (Tahoma 8, clWindowText, no style), the font is
    // not written and Element UI's font applies.
    bool Font = true;
    // The sides sized to the content, and whether the element has a size
    // of its own (QbLayout.h).
    TAutoSize AutoSize = TAutoSize::None;
    bool Replaced = false;
};

// The style object of a control: its place (QbLayout.h), display and, per
// the options, background and font. Extra members go in before "}".
TObj Style(const TControl& control, const TStyleOptions& options = {});

// A data member of a control: the member word, its value as a script
// literal. One list serves both the data lines and the update lines, so
// what the page declares is exactly what updates assign.
using TMembers = std::vector<std::pair<std::string, std::string>>;
TLines DataLines(const std::string& name, const TMembers& members);
TLines UpdateLines(const std::string& name, const TMembers& members);

// A browser event as the plug-in reads it from the client message.
struct TEvent {
    std::string Kind;    // "e": "onclick", "onchange", ...; empty for a timer
    std::string Value;   // "v" with the page's %XX / %uXXXX escaping undone
};
// Throws nlohmann::json::exception for a message that is no JSON object.
TEvent ParseEvent(const char* data);

// At most maxLength UTF-16 code units of text, as a browser's maxlength
// counts them; 0 is no limit.
std::string Limit(std::string_view text, int maxLength);

// The key events the page sends for the control (qbKeyEvents) with the
// form argument, for its data-qbkeys attribute; empty for none.
std::string KeysOption(const TWinControl& x);

// The options both edits bind: disabled, read-only, hint, length limit and
// the keys they send.
inline TObj EditOptions(const TCustomEdit& x)
{
    TObj options;
    options.Bool("dis", !x.Enabled()).Bool("ro", x.ReadOnly()).Str("hint", x.TextHint()).Int("max", x.MaxLength());
    options.Str("keys", KeysOption(x));
    return options;
}

// An edit's event: "onchange" types the text (unless read-only), anything
// else is a click.
inline void EditEvent(TCustomEdit& x, const TEvent& e)
{
    if (e.Kind != "onchange") x.Click();
    else if (!x.ReadOnly()) x.SetText(Limit(e.Value, x.MaxLength()));
}

// Whole numbers as the page sends them; nothing for anything else.
std::optional<long long> ParseInt(std::string_view text);


// The form argument of a page call for the component (qbsend, qbtabgate,
// qbtimer): nothing where the owning form is the page's own, whose handle
// the page runtime takes (a form without parent, holding the control in its
// own tree), else a comma and the owner's handle (an embedded form).
std::string HandleArgument(const TComponent& component);


// Runs app code (event handlers). Timers that run in the page read as
// enabled meanwhile, so the code can stop them with SetEnabled(false); a
// timer left enabled afterwards runs in the page, not in the server.
void RunAppCode(TComponent& component, const std::function<void()>& code);


// Caption without accelerator marks: "&File" -> "File", "&&" -> "&".
std::string StripAccel(std::string_view caption);

// The line that sends a browser event, for use in templates: the call of
// the page runtime's qbsend (name, value expression, event, form handle as
// HandleArgument gives it).
std::string Send(const TComponent& component, std::string_view valueExpr, std::string_view event,
                 bool coalesce = false);

}  // namespace qbw

// The exports of a plug-in. P names the control class as P::Control, the
// UI library parts its template uses as P::UiParts (blank-separated names,
// empty for none), and provides static Head, Tail, Members, Mounted, Extra
// and Event functions (qbw::TPluginBase gives defaults).
namespace qbw {
template <class T>
struct TPluginBase {
    using Control = T;
    static void Tail(T&, TLines&) {}
    static void Mounted(T&, TLines&) {}
    static void Extra(T&, TLines&) {}
    // Members the page declares but whose update lines the server writes.
    static void DataOnly(T&, TMembers&) {}
    static void Event(T& control, const TEvent&)
    {
        if constexpr (requires { control.Click(); }) control.Click();
    }
};

template <class P, class F>
char* Render(TComponent* component, F&& render)
{
    auto* control = dynamic_cast<typename P::Control*>(component);
    TLines lines;
    // Component names become page identifiers, so only plain identifiers are rendered.
    if (control && IsValidIdent(control->Name())) render(*control, lines);
    return NewFragment(lines);
}

template <class P>
bool Accepts(typename P::Control& control)
{
    if constexpr (std::is_base_of_v<TControl, typename P::Control>) return qbTakesInput(control);
    else return true;
}
}  // namespace qbw

#define QB_COMPONENT(P, ClassName)                                                                         \
    QB_EXPORT char* qbGetHead(TComponent* c)                                                               \
    {                                                                                                      \
        return qbw::Render<P>(c, [](P::Control& x, qbw::TLines& l) { P::Head(x, l); });                    \
    }                                                                                                      \
    QB_EXPORT char* qbGetTail(TComponent* c)                                                               \
    {                                                                                                      \
        return qbw::Render<P>(c, [](P::Control& x, qbw::TLines& l) { P::Tail(x, l); });                    \
    }                                                                                                      \
    QB_EXPORT char* qbGetData(TComponent* c)                                                               \
    {                                                                                                      \
        return qbw::Render<P>(c, [](P::Control& x, qbw::TLines& l) {                                       \
            qbw::TMembers m;                                                                               \
            P::DataOnly(x, m);                                                                             \
            P::Members(x, m);                                                                              \
            l = qbw::DataLines(x.Name(), m);                                                               \
        });                                                                                                \
    }                                                                                                      \
    QB_EXPORT char* qbGetMethod(TComponent* c)                                                             \
    {                                                                                                      \
        return qbw::Render<P>(c, [](P::Control& x, qbw::TLines& l) {                                       \
            qbw::TMembers m;                                                                               \
            P::Members(x, m);                                                                              \
            l = qbw::UpdateLines(x.Name(), m);                                                             \
        });                                                                                                \
    }                                                                                                      \
    QB_EXPORT char* qbGetMounted(TComponent* c)                                                            \
    {                                                                                                      \
        return qbw::Render<P>(c, [](P::Control& x, qbw::TLines& l) { P::Mounted(x, l); });                 \
    }                                                                                                      \
    QB_EXPORT char* qbGetExtra(TComponent* c)                                                              \
    {                                                                                                      \
        return qbw::Render<P>(c, [](P::Control& x, qbw::TLines& l) { P::Extra(x, l); });                  \
    }                                                                                                      \
    QB_EXPORT char* qbGetParts() { return qbw::PartsFragment(P::UiParts); }                              \
    QB_EXPORT char* qbGetEvent(TComponent* c, const char* data)                                            \
    {                                                                                                      \
        auto* control = dynamic_cast<P::Control*>(c);                                                      \
        if (control && data) {                                                                             \
            const qbw::TEvent event = qbw::ParseEvent(data);                                               \
            if (qbw::Accepts<P>(*control))                                                                 \
                qbw::RunAppCode(*control, [&] {                                                            \
                    if (!qbKeyEvent(*control, event.Kind, event.Value)) P::Event(*control, event);         \
                });                                                                                        \
        }                                                                                                  \
        return qbNewText("");                                                                              \
    }
