#pragma once
// The small page answered for an app's address: it loads the page runtime,
// which measures the browser and sends the init message for the app.
#include <cstdint>
#include <string>
#include <string_view>

#include "PageBuilder.h"

// pathText goes into the script escaped; paramText (already escaped by
// qbEscape) and the shunt number as they stand, lang as the page's
// language (a checked language tag). "[!resource!]" and "[!runtime!]" are
// left in.
std::string qbBootstrapPage(std::string_view pathText, std::string_view paramText, std::uint32_t shunt,
                            std::string_view lang = qbDefaultPageLanguage);
