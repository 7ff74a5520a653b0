#pragma once
// The core's own answers (pages, updates) compressed on the listener's
// side, so the core thread never pays for it: gzip or brotli at a fast
// level, as the client accepts, when the answer is large enough to gain.
#include "ContentCoding.h"
#include "HttpFields.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Below this an answer fits one TCP segment as it is; compressing it saves
// no packet and no round trip, only bytes of one.
inline constexpr std::size_t qbCompressFrom = 1400;

// body in coding (gzip at level 1, brotli at quality 3); nothing when the
// coder fails or coding is the plain one.
std::optional<std::string> qbCompressText(std::string_view body, TContentCoding coding);

// Compresses body in place for a request with these fields when it is
// large enough and the client takes a coding; the coding used (Identity
// when none). Adds Content-Encoding when it compressed, and Vary whenever
// the answer could have differed by Accept-Encoding.
TContentCoding qbCompressAnswer(const THttpFields& request, std::string& body, THttpFields& answer);
