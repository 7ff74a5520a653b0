#pragma once
// The first message of every page: the app builds its form, which becomes
// the page's session, and the whole page is answered.
#include "PageBuilder.h"
#include "RequestContext.h"

void qbInit(TRequestContext& request);

// The answer whenever an app cannot deliver its page.
inline constexpr const char* qbNotExistPage =
    "<html><body><br/><p style=\"text-align:center\">quibo web not exist !</p></body></html>";

// Every occurrence of each page placeholder, in the fixed order; lang is
// the page's language (see qbIsLanguageTag).
std::string qbFillPlaceholders(std::string page, const TForm& form, std::int32_t shunt, const std::string& resourcePrefix,
                               const std::string& lang = qbDefaultPageLanguage);
