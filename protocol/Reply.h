#pragma once
// Replies: one JSON object {"m":kind,"o":payload}, percent-encoded for the
// page, which decodes the body with decodeURIComponent and parses it.
#include <string>
#include <string_view>

struct TRequestContext;

// Plain ASCII where blanks and plus signs stand for themselves.
std::string qbEncodeReply(std::string_view text);
// Percent-decoding with "+" as a blank; for the trace only.
std::string qbDecodeReply(std::string_view text);

// Answers the request with the reply text and traces it decoded.
void SendReply(TRequestContext& request, const std::string& replyJson);
// {"m":kind,"o":payload} as compact JSON.
std::string qbReplyJson(std::string_view kind, std::string_view payload);
