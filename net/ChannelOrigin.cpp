/*
 * Decides whether a request's Origin lets a page open a push channel: qbOriginHost cuts host and
 * port out of an origin, and qbOriginAllowed compares that with the Host field, then with each
 * allowed entry.
 */
#include "ChannelOrigin.h"

#include "HeaderText.h"

#include <quibo/TextCoding.h>

std::optional<std::string_view> qbOriginHost(std::string_view text)
{
    const auto scheme = text.find("://");
    if (scheme == 0)
        return std::nullopt;
    const std::string_view hostPort = scheme == std::string_view::npos ? text : text.substr(scheme + 3);
    if (hostPort.empty() || hostPort.find_first_of("/?# \t") != std::string_view::npos)
        return std::nullopt;
    return hostPort;
}

bool qbOriginAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed)
{
    origin = TrimHeaderText(origin);
    host = TrimHeaderText(host);
    // Text without "://", such as "null", is refused here, though qbOriginHost alone would accept
    // it as a bare host.
    const auto hostPort = origin.find("://") == std::string_view::npos ? std::nullopt : qbOriginHost(origin);
    if (!hostPort)
        return false;
    if (!host.empty() && SameText(*hostPort, host))
        return true;
    for (const auto& entry : allowed) {
        const bool whole = entry.find("://") != std::string::npos;
        if (SameText(whole ? origin : *hostPort, entry))
            return true;
    }
    return false;
}
