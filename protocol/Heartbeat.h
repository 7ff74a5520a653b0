#pragma once
// Messages that serve a page's life rather than one of its controls.
#include <string_view>

#include "RequestContext.h"

// Moves the form's deadline to a session timeout past now.
void qbHeart(TRequestContext& request);
// The answer of one of the page's dialogs (input query, message box), as
// the page sends it: method and value escaped by the page.
void qbInteraction(TRequestContext& request);

// Hands a dialog's answer (plain text) to the form: the bag's
// "interactionmethod" and "interactionvalue" take it, then the message box
// waiting for it takes it, or else the form's OnStartDock.
void qbAnswerInteraction(TForm* form, std::string_view method, std::string_view value);
