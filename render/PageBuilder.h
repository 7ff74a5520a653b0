#pragma once
// The whole page of a live form: head, body and app div, every control's
// HTML through its plug-in, the input-query dialog, the hidden upload frame
// and the Vue application script (data, mounted hook, methods).
#include <string>

#include <quibo/Forms.h>
#include <quibo/Graphics.h>

// The page text, every entry followed by CR LF. The text keeps the
// placeholders [!caption!], [!resource!], [!handle!] and [!shuntflag!] for
// the caller to fill. Enabled TTimer components move to the page: they are
// disabled with DesignInfo 1 (disabled ones get DesignInfo 0). Any failure
// gives the empty text; the timer changes made by then stay.
std::string qbFormToHtml(TForm* form) noexcept;

// "#RRGGBB" in upper-case hexadecimal; system colours take their current value.
std::string qbColorToHtml(TColor color);
