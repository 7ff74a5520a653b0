#pragma once
// The walks that hand a form's controls and main menus to their component
// plug-ins and place the fragments that come back into the page sections.
#include <cstddef>
#include <set>
#include <string_view>

#include <quibo/Controls.h>

#include "PageSection.h"
#include "PluginRecords.h"

// Indents of the lines each section receives from fragments: none, since
// every blank of a page goes over the wire (percent-coded in the init reply)
// and the page is read by the browser, not by people.
inline constexpr std::size_t qbBodyIndent = 0;
inline constexpr std::size_t qbDataIndent = 0;
inline constexpr std::size_t qbMountIndent = 0;
inline constexpr std::size_t qbExtraIndent = 0;

// Parses a fragment (a JSON array of lines) and adds indent blanks plus each
// element to section, in order. Throws when the fragment is not a JSON array;
// nothing is added then. A string element is added as it stands; any other
// element as the property bag reads values: null as an empty line, numbers,
// booleans, arrays and objects as their compact JSON text.
void qbAddJsonLines(std::string_view fragment, TPageSection& section, std::size_t indent);

// Calls one rendering export of a plug-in with component and adds the lines
// of its fragment, freeing the text in any case. A missing export (the plug-in
// lacks it) adds nothing, as if it returned "[]"; a null result counts as the
// empty text, which is no JSON.
using PqbFragment = char* (*)(TComponent*);
void qbAddPluginLines(PqbFragment export_, TComponent* component, TPageSection& section, std::size_t indent);

// Whether the control's class descends from TWinControl, judged by the names
// of its ancestors only (its own class is not looked at).
bool qbIsWinControlKind(const TObject* control);

// Renders control and its subtree: head lines into body, then the children
// (for a TWinControl kind), tail lines into body, data lines into data and
// mounted lines into mounted. A control without plug-in is left out with its
// subtree. An error among the children ends the child loop silently; any
// other error (a fragment that is not JSON) propagates.
void qbControlToHtml(TControl* control, TPageSection& body, TPageSection& data, TPageSection& mounted);

// Adds the plug-ins that draw control and its subtree, as qbControlToHtml
// walks it.
void qbCollectPlugins(TControl* control, std::set<const TQBVclLibrary*>& plugins);

// Renders one main-menu component through its own class's plug-in (no form
// rule): head and tail lines into body, data lines into data. It has no
// mounted lines of its own; mounted only serves controls it might hold.
void qbMenuToHtml(TComponent* menu, TPageSection& body, TPageSection& data, TPageSection& mounted);
