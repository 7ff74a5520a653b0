#pragma once
// Which pages may open a push channel. Browsers send Origin with every
// WebSocket and with cross-site requests; a channel is the page's own when
// the Origin names the host the request was sent to.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether origin ("https://shop.example:8443") names host (the request's
// Host field, "shop.example:8443"), the scheme ignored and the port compared
// as written, or is one of allowed: an entry with a scheme is compared with
// the whole origin, one without with its host and port. Letter case does
// not matter; "null" and text that is no origin never pass.
bool qbOriginAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed);

// The host and port of an origin ("shop.example:8443" of
// "https://shop.example:8443"), or of an allowed entry written without a
// scheme; nothing for text that is neither (blanks, a path, no host).
std::optional<std::string_view> qbOriginHost(std::string_view text);
