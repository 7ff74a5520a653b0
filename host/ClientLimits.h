#pragma once
// Bounds on what clients can make the server hold, and how long it drains,
// from optional members of config.json; a member that is absent keeps the
// built-in value.
#include <cstdint>
#include <string>
#include <vector>

class TConfig;
class THttpServer;

// "headertimeout" and "bodytimeout" (seconds, at least 1), "maxpendingbody"
// and "maxbodyperpeer" (bytes held by bodies still arriving, over all
// connections and from one address, 0: none), "maxclientsperpeer" (0: none)
// and "minsendrate" (bytes per second, 0: none). Returns a complaint for each
// member that is no fitting whole number; those keep the built-in bound.
std::vector<std::string> qbApplyListenerLimits(const TConfig& config, THttpServer& listener);

// "draintimeout": seconds a drain waits for the live pages before the server
// closes all the same; 0 closes at once without draining.
inline constexpr std::uint32_t qbDefaultDrainTimeout = 30;
std::uint32_t qbDrainTimeout(const TConfig& config, std::vector<std::string>& complaints);

// "sessiontimeout": seconds a session lives past its last heartbeat, from
// qbLeastSessionTimeout to qbMostSessionTimeout (default qbDefaultSessionTimeout).
std::uint32_t qbSessionTimeout(const TConfig& config, std::vector<std::string>& complaints);

// "diskreserve": bytes of the disk that posts and uploads never take, so
// clients cannot starve config.json, the database or the form file.
inline constexpr std::uint64_t qbDefaultDiskReserve = std::uint64_t(64) << 20;
std::uint64_t qbDiskReserve(const TConfig& config, std::vector<std::string>& complaints);
