/*
 * Turns key events from the page into calls of a control's key handlers. qbKeyEvent maps the event
 * name to a kind and parses the "code,modifiers" value into a key and shift state. It runs the
 * enclosing form's handler first when that form previews keys, then the control's handler, unless
 * the form set the key to 0. qbKeyEvents tells which of the three kinds the control, or its
 * previewing form, handles.
 */
#include "KeyEvents.h"

#include <charconv>
#include <optional>

#include <quibo/Forms.h>

namespace {
enum class TKind { Down, Press, Up };

std::optional<TKind> KindOf(std::string_view event)
{
    if (event == "onkeydown") return TKind::Down;
    if (event == "onkeypress") return TKind::Press;
    if (event == "onkeyup") return TKind::Up;
    return std::nullopt;
}

struct TKey {
    std::uint32_t Code = 0;
    TShiftState Shift;
};

std::optional<TKey> ParseKey(std::string_view value, TKind kind)
{
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    TKey key;
    unsigned mask = 0;
    const char* end = value.data() + value.size();
    // Each number must fill its part exactly. "65,3" gives code 65 with Shift and Ctrl; "65,8",
    // "65,1x" and "0,0" are refused.
    const auto code = std::from_chars(value.data(), value.data() + comma, key.Code);
    const auto mods = std::from_chars(value.data() + comma + 1, end, mask);
    if (code.ec != std::errc() || code.ptr != value.data() + comma || mods.ec != std::errc() || mods.ptr != end ||
        mask > 7 || key.Code == 0)
        return std::nullopt;
    // Key codes are 16 bits; characters are Unicode scalar values.
    if (kind == TKind::Press ? key.Code > 0x10FFFF || (key.Code >= 0xD800 && key.Code <= 0xDFFF) : key.Code > 0xFFFF)
        return std::nullopt;
    if (mask & 1) key.Shift.Include(ssShift);
    if (mask & 2) key.Shift.Include(ssCtrl);
    if (mask & 4) key.Shift.Include(ssAlt);
    return key;
}

// The nearest form around the control; null for a form itself.
TForm* FormOf(const TWinControl& control)
{
    for (TWinControl* parent = control.Parent(); parent; parent = parent->Parent())
        if (auto* form = dynamic_cast<TForm*>(parent)) return form;
    return nullptr;
}

bool Hears(const TWinControl& control, TKind kind)
{
    switch (kind) {
    case TKind::Down: return bool(control.OnKeyDown);
    case TKind::Press: return bool(control.OnKeyPress);
    case TKind::Up: return bool(control.OnKeyUp);
    }
    return false;
}

// Runs the control's handler with the key; false once the key is 0.
bool Run(TWinControl& control, TKind kind, TKey& key)
{
    // A control with no handler for this kind passes the key on unchanged.
    if (!Hears(control, kind)) return true;
    if (kind == TKind::Press) {
        char32_t c = key.Code;
        control.OnKeyPress(&control, c);
        // The handler may change the character, and the changed one is what the next handler gets.
        key.Code = c;
    } else {
        // Down and up codes were already limited to 16 bits when parsed, so this cast keeps the
        // value.
        std::uint16_t code = static_cast<std::uint16_t>(key.Code);
        (kind == TKind::Down ? control.OnKeyDown : control.OnKeyUp)(&control, code, key.Shift);
        key.Code = code;
    }
    return key.Code != 0;
}
}  // namespace

std::string qbKeyEvents(const TWinControl& control)
{
    const TForm* form = FormOf(control);
    const TWinControl* preview = form && form->KeyPreview() ? form : nullptr;
    std::string events;
    for (const auto& [kind, letter] : {std::pair{TKind::Down, 'd'}, {TKind::Press, 'p'}, {TKind::Up, 'u'}})
        if (Hears(control, kind) || (preview && Hears(*preview, kind))) events += letter;
    return events;
}

bool qbKeyEvent(TComponent& component, std::string_view event, std::string_view value)
{
    const auto kind = KindOf(event);
    if (!kind) return false;
    auto* control = dynamic_cast<TWinControl*>(&component);
    auto key = ParseKey(value, *kind);
    // A malformed value, or a component that is not a TWinControl, still returns true: the name
    // was a key event, and nothing runs.
    if (!control || !key) return true;
    TForm* form = FormOf(*control);
    // The form runs first; if its handler sets the key to 0, the control's handler is skipped.
    if (form && form->KeyPreview() && !Run(*form, *kind, *key)) return true;
    Run(*control, *kind, *key);
    return true;
}
