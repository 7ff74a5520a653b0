/*
 * Reads optional numeric members of config.json into the server's limits. Take leaves the built-in
 * value in place when a member is absent. It also keeps that value, adding one complaint, when the
 * member is not a whole number in range.
 */
#include "ClientLimits.h"

#include <cstdint>
#include <limits>

#include "Config.h"
#include "HttpServer.h"
#include "RequestContext.h"

namespace {
template <class T>
void Take(const TConfig& config, const char* key, std::uint64_t least, T& value, std::vector<std::string>& complaints,
          std::uint64_t most = std::numeric_limits<T>::max())
{
    if (!config.Object().contains(key)) return;
    const auto number = config.WholeNumber(key, least, most);
    if (!number) {
        const std::string range =
            std::to_string(least) + (most < std::numeric_limits<T>::max() ? " to " + std::to_string(most) : "");
        complaints.push_back(std::string("config.json: ") + key + " " + config.Object()[key].dump() +
                             " is not a whole number from " + range + "; the built-in " + std::to_string(value) +
                             " applies");
        return;
    }
    // The cast cannot narrow, since most never exceeds the maximum of T.
    value = static_cast<T>(*number);
}
}  // namespace

std::uint32_t qbDrainTimeout(const TConfig& config, std::vector<std::string>& complaints)
{
    std::uint32_t seconds = qbDefaultDrainTimeout;
    // A lower bound of 0 admits 0, which the header defines as closing at once without draining.
    Take(config, "draintimeout", 0, seconds, complaints);
    return seconds;
}

std::uint32_t qbSessionTimeout(const TConfig& config, std::vector<std::string>& complaints)
{
    std::uint32_t seconds = qbDefaultSessionTimeout;
    Take(config, "sessiontimeout", qbLeastSessionTimeout, seconds, complaints, qbMostSessionTimeout);
    return seconds;
}

std::uint64_t qbDiskReserve(const TConfig& config, std::vector<std::string>& complaints)
{
    std::uint64_t reserve = qbDefaultDiskReserve;
    Take(config, "diskreserve", 0, reserve, complaints);
    return reserve;
}

std::vector<std::string> qbApplyListenerLimits(const TConfig& config, THttpServer& listener)
{
    std::vector<std::string> complaints;
    Take(config, "headertimeout", 1, listener.Settings.HeaderTimeSec, complaints);
    Take(config, "bodytimeout", 1, listener.Settings.BodyTimeSec, complaints);
    Take(config, "maxpendingbody", 0, listener.Settings.MaxPendingBodyBytes, complaints);
    Take(config, "maxbodyperpeer", 0, listener.Settings.MaxBodyBytesPerPeer, complaints);
    Take(config, "maxclientsperpeer", 0, listener.Settings.MaxClientsPerPeer, complaints);
    Take(config, "minsendrate", 0, listener.Settings.MinSendRateBytes, complaints);
    return complaints;
}
