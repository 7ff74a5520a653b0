/*
 * Converts colours and sets font style flags. Colours pack red into the low byte, then green, then
 * blue. Negative values name system colours, which are looked up in a fixed table before HTML hex
 * formatting.
 */
#include <quibo/Graphics.h>

#include <array>
#include <cstdio>

#include <quibo/Component.h>

namespace {
constexpr TColor Rgb(unsigned r, unsigned g, unsigned b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

// Current values of the system colours, as a stock desktop shows them.
constexpr std::array<TColor, 31> SystemColors{
    Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(153, 180, 209), Rgb(191, 205, 219), Rgb(240, 240, 240),
    Rgb(255, 255, 255), Rgb(100, 100, 100), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(180, 180, 180), Rgb(244, 247, 252), Rgb(171, 171, 171), Rgb(0, 120, 215),   Rgb(255, 255, 255),
    Rgb(240, 240, 240), Rgb(160, 160, 160), Rgb(109, 109, 109), Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(255, 255, 255), Rgb(105, 105, 105), Rgb(227, 227, 227), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    Rgb(0, 0, 0),       Rgb(0, 102, 204),   Rgb(185, 209, 234), Rgb(215, 228, 242), Rgb(51, 153, 255),
    Rgb(240, 240, 240),
};
}  // namespace

TColor ColorToRGB(TColor color)
{
    // Non-negative values are already RGB. A negative value uses its low byte as the table index,
    // and an index past the 31 entries gives clBlack.
    if (color >= 0) return color;
    const auto index = static_cast<std::size_t>(color & 0xFF);
    return index < SystemColors.size() ? SystemColors[index] : clBlack;
}

std::string ColorToHtml(TColor color)
{
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    char text[8];
    // The bytes are written as red, green, blue: Rgb(1, 2, 3) is 0x030201 and prints as "#010203",
    // which is seven characters plus the terminator in text.
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X", rgb & 0xFFu, (rgb >> 8) & 0xFFu, (rgb >> 16) & 0xFFu);
    return text;
}

void TFont::SetStyle(TFontStyle style, bool on)
{
    const auto bit = static_cast<std::uint8_t>(style);
    FStyle = static_cast<std::uint8_t>(on ? (FStyle | bit) : (FStyle & ~bit));
    // Each style change is reported through Changed, which reaches the owning control when there
    // is one.
    Changed();
}

void TFont::Changed()
{
    // A font of no control is counted as a change that names none.
    if (FOwner) FOwner->Changed();
    else qbUntrackedChange();
}
