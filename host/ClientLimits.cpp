#include "ClientLimits.h"

#include <cstdint>
#include <limits>

#include "Config.h"
#include "HttpServer.h"

namespace {
template <class T>
void Take(const TConfig& config, const char* key, std::int64_t least, T& value, std::vector<std::string>& complaints)
{
    const TJson& object = config.Object();
    const auto it = object.find(key);
    if (it == object.end()) return;
    const bool fits = (it->is_number_unsigned() && it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<T>::max()) &&
                       std::int64_t(it->get<std::uint64_t>()) >= least) ||
                      (it->is_number_integer() && it->get<std::int64_t>() >= least &&
                       std::uint64_t(it->get<std::int64_t>()) <= std::uint64_t(std::numeric_limits<T>::max()));
    if (!fits) {
        complaints.push_back(std::string("config.json: ") + key + " " + it->dump() + " is not a whole number from " +
                             std::to_string(least) + "; the built-in " + std::to_string(value) + " applies");
        return;
    }
    value = static_cast<T>(it->is_number_unsigned() ? it->get<std::uint64_t>() : std::uint64_t(it->get<std::int64_t>()));
}
}  // namespace

std::uint64_t qbDiskReserve(const TConfig& config, std::vector<std::string>& complaints)
{
    std::uint64_t reserve = qbDefaultDiskReserve;
    Take(config, "diskreserve", 0, reserve, complaints);
    return reserve;
}

std::vector<std::string> qbApplyListenerLimits(const TConfig& config, THttpServer& listener)
{
    std::vector<std::string> complaints;
    Take(config, "headertimeout", 1, listener.HeaderTimeSec, complaints);
    Take(config, "bodytimeout", 1, listener.BodyTimeSec, complaints);
    Take(config, "maxpendingbody", 0, listener.MaxPendingBodyBytes, complaints);
    Take(config, "maxclientsperpeer", 0, listener.MaxClientsPerPeer, complaints);
    return complaints;
}
