#pragma once
// Replies: one JSON object {"m":kind,"o":payload}, percent-encoded for the
// page, which decodes the body with decodeURIComponent and parses it.
#include <cstdint>
#include <string>
#include <string_view>

#include "ServerMetrics.h"

struct TRequestContext;

// Plain ASCII where blanks and plus signs stand for themselves.
std::string qbEncodeReply(std::string_view text);
// qbEncodeReply(qbReplyJson(kind, payload, number)), written in one pass
// over the payload: a page's whole text is the largest thing a reply holds.
std::string qbEncodedReply(std::string_view kind, std::string_view payload, std::uint64_t number = 0);
// Percent-decoding with "+" as a blank; for the trace only.
std::string qbDecodeReply(std::string_view text);

// Answers the request with the reply text and traces it decoded.
void SendReply(TRequestContext& request, const std::string& replyJson);
// The reply {"m":kind,"o":payload}; the kind is also counted.
void SendReply(TRequestContext& request, TMessageReply kind, std::string_view payload, std::uint64_t number = 0);
// {"m":"ok"}: done, nothing on the page changes.
void qbSendOk(TRequestContext& request);
// A message for a form this server does not have (never had, or lost in a
// restart): 404 with "X-Quibo-Session: gone", which tells the page to start
// a new session instead of going on.
void qbAnswerGone(TRequestContext& request);
// {"m":kind,"o":payload} as compact JSON, with "n":number when an update
// carries one (the page applies those in order).
std::string qbReplyJson(std::string_view kind, std::string_view payload, std::uint64_t number = 0);
