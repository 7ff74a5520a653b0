#pragma once
// The listener's bounds on what one client can make it hold, from optional
// members of config.json; a member that is absent keeps the built-in bound.
#include <string>
#include <vector>

class TConfig;
class THttpServer;

// "headertimeout" and "bodytimeout" (seconds, at least 1), "maxpendingbody"
// (bytes admitted but not yet received over all connections, 0: none) and
// "maxclientsperpeer" (0: none). Returns a complaint for each member that is
// no fitting whole number; those keep the built-in bound.
std::vector<std::string> qbApplyListenerLimits(const TConfig& config, THttpServer& listener);
