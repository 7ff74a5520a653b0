#pragma once
// Messages that serve a page's life rather than one of its controls.
#include "RequestContext.h"

// Moves the form's deadline ten minutes past now.
void qbHeart(TRequestContext& request);
// The answer of the page's input query, handed to the app's OnStartDock.
void qbInteraction(TRequestContext& request);
