#pragma once
// The fields every answer of the listener carries, whoever made it: what
// browsers need to keep a page safe (no sniffing of types, no framing by
// other sites, no referrer to other sites, HTTPS only once seen over it).
// Decided here once and written by both ways an answer goes out.
#include "HttpFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// frameAncestors: origins besides the page's own that may frame it.
// hstsMaxAge: seconds for Strict-Transport-Security when tls; 0 sends none.
THttpFields qbSafeFields(const std::vector<std::string>& frameAncestors, bool tls, std::uint32_t hstsMaxAge);

// The address a plain request is sent on to, over HTTPS on httpsPort: the
// same host and target; nothing when host (the Host field) is no host name
// or address.
std::optional<std::string> qbHttpsLocation(std::string_view host, std::string_view target, std::uint16_t httpsPort);
