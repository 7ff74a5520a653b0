/*
 * Builds the security headers added to every answer, and the HTTPS redirect target for a plain
 * request after checking that the Host field holds a name or a bracketed address.
 */
#include "SafeFields.h"

#include <algorithm>
#include <cctype>

THttpFields qbSafeFields(const std::vector<std::string>& frameAncestors, bool tls, std::uint32_t hstsMaxAge)
{
    std::string ancestors = "'self'";
    for (const auto& origin : frameAncestors)
        ancestors += " " + origin;
    THttpFields fields{
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "frame-ancestors " + ancestors + "; object-src 'none'; base-uri 'self'"},
        {"Referrer-Policy", "same-origin"},
    };
    // Sent only over TLS and only with a positive max-age.
    if (tls && hstsMaxAge > 0)
        fields.push_back({"Strict-Transport-Security", "max-age=" + std::to_string(hstsMaxAge)});
    return fields;
}

std::optional<std::string> qbHttpsLocation(std::string_view host, std::string_view target, std::uint16_t httpsPort)
{
    // The name without its port: a bracketed IPv6 address, or a name of
    // letters, digits, dots and hyphens.
    std::string_view name = host;
    // For example, "[::1]:8080" keeps "[::1]", brackets included, and drops the port.
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const auto inside = name.substr(1, close - 1);
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](unsigned char c) {
                return std::isxdigit(c) || c == ':' || c == '.';
            }))
            return std::nullopt;
        name = name.substr(0, close + 1);
    } else {
        // For example, "example.org:80" becomes "example.org"; a Host with nothing before the
        // colon fails.
        name = name.substr(0, name.find(':'));
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '.' || c == '-';
            }))
            return std::nullopt;
    }
    // Only a target starting with "/" is accepted, so the location always stays on the checked
    // host.
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    std::string location = "https://" + std::string(name);
    if (httpsPort != 443)
        location += ":" + std::to_string(httpsPort);
    return location.append(target);
}
