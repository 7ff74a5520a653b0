#pragma once
// The first message of every page: the app builds its form, which becomes
// the page's session, and the whole page is answered.
#include "PageBuilder.h"
#include "RequestContext.h"

// A page that would bring more than qbMaxBagBytes into the form's bag is
// answered 414, with no app code run.
void qbInit(TRequestContext& request);

// The answer whenever an app cannot deliver its page.
inline constexpr const char* qbNotExistPage =
    "<html><body><br/><p style=\"text-align:center\">quibo web not exist !</p></body></html>";
// The same with why, and what to do, below its own text: for the author,
// while tracing or in development mode.
std::string qbNotExistPageTelling(std::string_view problem);

// The screen's orientation in degrees as the page sends it; 0 for anything
// but a whole number.
int qbOrientationAngle(std::string_view text);

// Milliseconds between a page's heartbeats: well inside the session
// timeout (10 s short of it), but never less than half of it.
std::uint32_t qbHeartbeatInterval(std::uint32_t sessionTimeout);

// The prefixes of the resources a page loads (qbPageResources), in every
// occurrence: the libraries' from the resource location, the page runtime's
// from this server's own dist/.
void qbFillResourcePrefixes(std::string& page, const TResourceLocation& resources);

// Every occurrence of each page placeholder, in the fixed order; lang is
// the page's language (see qbIsLanguageTag), sessionTimeout sets the
// heartbeat's interval.
std::string qbFillPlaceholders(std::string page, const TForm& form, std::int32_t shunt, const TResourceLocation& resources,
                               const std::string& lang = qbDefaultPageLanguage,
                               std::uint32_t sessionTimeout = qbDefaultSessionTimeout);
