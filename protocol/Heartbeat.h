#pragma once
// Messages that serve a page's life rather than one of its controls.
#include <string_view>

#include "RequestContext.h"

// Moves the form's deadline to a session timeout past now.
void qbHeart(TRequestContext& request);
// The answer of one of the page's dialogs (input query, message box), as
// the page sends it: method and value escaped by the page.
void qbInteraction(TRequestContext& request);

// Hands a dialog's answer (plain text) to the dialog of the form that waits
// for it: the bag's "interactionmethod" and "interactionvalue" take it, then
// a message box's callback, or for an input query the form's OnStartDock.
// False, and nothing written or called, when no open dialog waits for it.
bool qbAnswerInteraction(TForm* form, std::string_view method, std::string_view value);
