// Menu shortcuts as text and back.
#include <gtest/gtest.h>

#include <quibo/Menus.h>

namespace {
// Parsing ignores case and modifier order but needs the key last, so "S+Ctrl" is no shortcut;
// writing puts modifiers in a fixed order and letters in upper case. Unknown modifiers, keys
// beyond F12 and non-ASCII text all give 0, which writes back as the empty string.
TEST(ShortCut, TextAndBack)
{
    struct TCase {
        const char* Text;
        TShortCut Code;
        const char* Written;  // as ShortCutToText writes it
    };
    const TCase cases[] = {
        {"Ctrl+S", static_cast<TShortCut>(scCtrl | 'S'), "Ctrl+S"},
        {"ctrl+shift+s", static_cast<TShortCut>(scCtrl | scShift | 'S'), "Ctrl+Shift+S"},
        {"Alt+Ctrl+Del", static_cast<TShortCut>(scCtrl | scAlt | VK_DELETE), "Ctrl+Alt+Del"},
        {"F1", VK_F1, "F1"},
        {"Shift+F12", static_cast<TShortCut>(scShift | VK_F12), "Shift+F12"},
        {"Esc", VK_ESCAPE, "Esc"},
        {"enter", VK_RETURN, "Enter"},
        {"7", '7', "7"},
        {"a", 'A', "A"},
        // Not keys: nothing.
        {"", 0, ""},
        {"Ctrl+", 0, ""},
        {"Ctrl+F13", 0, ""},
        {"Meta+S", 0, ""},
        {"S+Ctrl", 0, ""},
        {"é", 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TextToShortCut(c.Text), c.Code);
        EXPECT_EQ(ShortCutToText(c.Code), c.Written);
    }
    EXPECT_EQ(ShortCut('S', {ssCtrl}), TextToShortCut("Ctrl+S"));
    // Modifiers without a key make no shortcut.
    EXPECT_EQ(ShortCut(0, {ssCtrl}), 0);
}
}  // namespace
