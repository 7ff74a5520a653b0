#include "QbWeb.h"

#include <cstdio>
#include <unordered_set>

#include <quibo/TextCoding.h>

#include "JsonUtil.h"
#include "PropertyBag.h"

namespace qbw {

namespace {
// Strings go into fragments that land in markup and in templates too: ASCII
// only, and none of the characters markup or a placeholder ("[!name!]")
// could read.
constexpr TScriptEscaping FragmentEscaping{.AsciiOnly = true, .AlsoEscape = ">&'[\x7F"};

void AppendJs(std::string& out, std::string_view text)
{
    out += '"';
    AppendScriptEscaped(out, text, FragmentEscaping);
    out += '"';
}
}  // namespace

std::string Js(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    AppendJs(out, text);
    return out;
}

namespace {
// A fragment only carries lines to the server, which reads it as JSON: only
// what JSON needs is escaped there (values in the lines were made safe for
// the page where they were written). So markup travels as it is, and the
// server takes most lines without unescaping them.
void AppendLine(std::string& out, std::string_view line)
{
    out += '"';
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t run = pos;
        while (pos < line.size()) {
            const auto c = static_cast<unsigned char>(line[pos]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++pos;
        }
        out.append(line.substr(run, pos - run));
        if (pos == line.size()) break;
        // One character the careful way, with whatever bytes follow it.
        std::size_t end = pos + 1;
        while (end < line.size() && IsUtf8Continuation(line[end])) ++end;
        AppendScriptEscaped(out, line.substr(pos, end - pos), {.AsciiOnly = true});
        pos = end;
    }
    out += '"';
}
}  // namespace

std::string FragmentText(const TLines& lines)
{
    std::size_t size = 2;
    for (const auto& line : lines) size += line.size() + 3;
    std::string text;
    text.reserve(size + size / 4);
    text += '[';
    for (const auto& line : lines) {
        if (text.size() > 1) text += ',';
        AppendLine(text, line);
    }
    text += ']';
    return text;
}

char* NewFragment(const TLines& lines)
{
    return qbNewText(FragmentText(lines));
}

char* PartsFragment(std::string_view names)
{
    TLines parts;
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = std::min(names.find(' ', start), names.size());
        if (end > start) parts.emplace_back(names.substr(start, end - start));
        start = end + 1;
    }
    return NewFragment(parts);
}

TObj& TObj::Key(std::string_view key)
{
    if (FText.size() > 1) FText += ',';
    FText.append(key);
    FText += ':';
    return *this;
}

TObj& TObj::Str(std::string_view key, std::string_view value)
{
    Key(key).FText += Js(value);
    return *this;
}

TObj& TObj::Int(std::string_view key, long long value)
{
    Key(key).FText += std::to_string(value);
    return *this;
}

TObj& TObj::Bool(std::string_view key, bool value)
{
    Key(key).FText += value ? "true" : "false";
    return *this;
}

TObj& TObj::Raw(std::string_view key, std::string_view value)
{
    Key(key).FText.append(value);
    return *this;
}

std::string StrArray(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (const auto& item : items) {
        if (text.size() > 1) text += ',';
        text += Js(item);
    }
    return text + "]";
}

namespace {
bool DefaultFont(const TFont& font)
{
    return font.Name() == "Tahoma" && font.Size() == 8 && font.Color() == clWindowText &&
           !font.HasStyle(TFontStyle::fsBold) && !font.HasStyle(TFontStyle::fsItalic) &&
           !font.HasStyle(TFontStyle::fsUnderline) && !font.HasStyle(TFontStyle::fsStrikeOut);
}
}  // namespace

TObj Style(const TControl& control, const TStyleOptions& options)
{
    TObj style;
    Place(style, control, options.AutoSize, options.Replaced);
    if (!control.Visible()) style.Str("display", "none");
    using TBack = TStyleOptions::TBack;
    const bool back = options.Back == TBack::Always ||
                      (options.Back == TBack::WhenSet && control.Color() != options.DefaultColor);
    if (back) style.Str("backgroundColor", ColorToHtml(control.Color()));
    const TFont& font = control.Font();
    if (options.Font && !DefaultFont(font)) {
        // Points as the desktop shows them (96 dots per inch); generic
        // families behind the name, since few desktop fonts are installed.
        style.Str("fontFamily", "\"" + font.Name() + "\",Helvetica,Arial,sans-serif");
        style.Str("fontSize", std::to_string(font.Size()) + "pt");
        style.Str("color", ColorToHtml(font.Color()));
        if (font.HasStyle(TFontStyle::fsBold)) style.Str("fontWeight", "bold");
        if (font.HasStyle(TFontStyle::fsItalic)) style.Str("fontStyle", "italic");
        std::string decoration;
        if (font.HasStyle(TFontStyle::fsUnderline)) decoration += "underline ";
        if (font.HasStyle(TFontStyle::fsStrikeOut)) decoration += "line-through";
        if (!decoration.empty()) style.Str("textDecoration", decoration);
    }
    return style;
}

TLines DataLines(const std::string& name, const TMembers& members)
{
    TLines lines;
    lines.reserve(members.size());
    for (const auto& [word, value] : members) lines.push_back(name + "__" + word + ":" + value + ",");
    return lines;
}

TLines UpdateLines(const std::string& name, const TMembers& members)
{
    TLines lines;
    lines.reserve(members.size());
    for (const auto& [word, value] : members) lines.push_back("this." + name + "__" + word + "=" + value + ";");
    return lines;
}

TEvent ParseEvent(const char* data)
{
    const TJson message = TJson::parse(data);
    if (!message.is_object()) throw TJson::type_error::create(302, "an event message is a JSON object", nullptr);
    TEvent event;
    if (const TJson* kind = qbJsonMember(message, "e")) event.Kind = qbJsonAsText(*kind);
    if (const TJson* value = qbJsonMember(message, "v")) event.Value = qbUnescape(qbJsonAsText(*value));
    return event;
}

std::string Limit(std::string_view text, int maxLength)
{
    if (maxLength <= 0) return std::string(text);
    std::u16string units = Utf8ToUtf16(text);
    if (units.size() <= static_cast<std::size_t>(maxLength)) return std::string(text);
    units.resize(static_cast<std::size_t>(maxLength));
    // A pair cut in half is dropped by the conversion.
    return Utf16ToUtf8(units);
}

std::optional<long long> ParseInt(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return ParseWholeNumber(text);
}

std::string HandleArgument(const TComponent& component)
{
    const TForm* form = qbOwnerForm(component);
    if (!form) return ",0";
    bool own = !form->Parent();
    if (const auto* control = dynamic_cast<const TControl*>(&component)) {
        const TControl* top = control;
        while (top->Parent()) top = top->Parent();
        own = own && top == form;
    }
    return own ? std::string() : "," + std::to_string(form->Handle());
}

std::string KeysOption(const TWinControl& x)
{
    const std::string events = qbKeyEvents(x);
    return events.empty() ? events : events + HandleArgument(x);
}

namespace {
// The forms along the component's owner chain: their timers are the ones
// the page can run.
std::vector<TComponent*> OwnerForms(TComponent& component)
{
    std::vector<TComponent*> forms;
    for (TComponent* owner = component.Owner(); owner; owner = owner->Owner())
        if (dynamic_cast<TForm*>(owner)) forms.push_back(owner);
    return forms;
}

template <class F>
void ForEachTimer(const std::vector<TComponent*>& forms, F&& action)
{
    for (TComponent* form : forms)
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* timer = dynamic_cast<TTimer*>(form->Components(i))) action(*timer);
}

// Timers of code that runs inside other app code (a handler pumping the
// loop answers another request of its page) are shown already: they stay
// the outer code's to settle.
class TTimersShown {
public:
    explicit TTimersShown(std::vector<TComponent*> forms) : FForms(std::move(forms))
    {
        ForEachTimer(FForms, [this](TTimer& timer) {
            if (timer.Enabled() || timer.DesignInfo() != qbTimerInPage) return;
            timer.SetEnabled(true);
            timer.SetDesignInfo(qbTimerShown);
            FShown.insert(&timer);
        });
    }
    // Looked up again: app code may have freed or added timers.
    ~TTimersShown()
    {
        ForEachTimer(FForms, [this](TTimer& timer) {
            if (FShown.contains(&timer)) timer.SetDesignInfo(qbTimerInServer);
            if (timer.Enabled()) qbMoveTimerToPage(timer);
        });
    }
    TTimersShown(const TTimersShown&) = delete;
    TTimersShown& operator=(const TTimersShown&) = delete;

private:
    std::vector<TComponent*> FForms;
    std::unordered_set<const TTimer*> FShown;
};
}  // namespace

void RunAppCode(TComponent& component, const std::function<void()>& code)
{
    TTimersShown shown(OwnerForms(component));
    code();
}

std::string StripAccel(std::string_view caption)
{
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') text += caption[++i];
            continue;
        }
        text += caption[i];
    }
    return text;
}

std::string Send(const TComponent& component, std::string_view valueExpr, std::string_view event, bool coalesce)
{
    const std::string handle = HandleArgument(component);
    std::string call = "qbsend('" + component.Name() + "'," + std::string(valueExpr) + ",'" + std::string(event) + "'" +
                       handle;
    if (coalesce) call += handle.empty() ? ",0,1" : ",1";
    return call + ")";
}

}  // namespace qbw
