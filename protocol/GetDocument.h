#pragma once
// The entry of every GET request: static files, app addresses (answered
// with the bootstrap page) and client messages written into the path.
#include "RequestContext.h"
#include "StaticFiles.h"

// Never throws: a failure is reported as "[ERROR] OnGetDocument" with what
// failed (TServerContext::ReportFailure) and the request is left to the
// listener.
void HttpServerGetDocument(TServerContext& server, const TMessageBranches& branches, THttpConnection& client,
                           THttpGetFlag& flags);

// The address a proxy or an orchestrator asks whether this server takes new
// pages. It holds a '/', so it never names an app.
inline constexpr std::string_view qbHealthPath = "/_quibo/health";
// Counts for operators, in the Prometheus text format.
inline constexpr std::string_view qbMetricsPath = "/_quibo/metrics";

// Whether a request path (not URL-decoded) holds a client message: its text
// as the routing decodes it begins with "{" and ends with "}". Such a path
// names no file.
bool qbIsMessagePath(std::string_view path);

// Element 0 of every readable entry of the configuration's "redir", read
// without adding the member when it is missing.
std::vector<std::string> qbRedirectedTexts(const TJson& config);

// Whether the routing leaves a GET or HEAD of path (not URL-decoded) to the
// listener, as it does for a static file: the path is no client message, no
// page address and not redirected (redirected: the texts of
// qbRedirectedTexts).
bool qbLeftToListener(std::string_view path, const std::vector<std::string>& redirected);

// The value of the request's field "shuntflag" (a single-valued field: its
// first line), read as a decimal integer; 0 when absent or no 32-bit number.
std::int32_t qbShuntValue(const THttpFields& fields);

// Long member names of a client message in the path become the short ones,
// the first occurrence of each, when the path holds "mode":.
void qbRewriteLongNames(std::string& path);

// The page branch: a path without extension gets ".qb"; the extension
// starts at the last "." unless "\" or ":" follows it.
std::string qbWithDefaultExtension(const std::string& pathText);
