#pragma once
// The property bag: the JSON object text a form keeps in its Hint, holding
// the facts of its page (screen, device, query parameters, cookies, answers).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quibo/Controls.h>

#include "JsonUtil.h"

// Sets member name (exact case) to a string value, moving it to the end.
void qbSetProp(TControl* control, std::string_view name, std::string_view value);
// Several members, in order, as qbSetProp one after another would; the bag
// is read and written once.
using TPropValues = std::vector<std::pair<std::string_view, std::string>>;
void qbSetProps(TControl* control, const TPropValues& values);
// The member's value as text; empty when absent or when Hint is no object.
std::string qbGetProp(const TControl* control, std::string_view name);
// The whole bag, or an empty object unless Hint is exactly one JSON object.
TJson qbGetProps(const TControl* control);
// The page's cookies live in the bag's "_cookies" object. A session keeps
// about what a browser keeps for one site, so a page cannot grow the bag,
// and the work of every later event on it, without end.
inline constexpr std::size_t qbMaxCookies = 50;            // names per session
inline constexpr std::size_t qbMaxCookieBytes = 4096;      // name + value of one cookie
// The whole Hint after a cookie is stored, and what a page brings into it at init.
inline constexpr std::size_t qbMaxBagBytes = 256 * 1024;

enum class TCookieWrite { Stored, TooLarge, TooMany, BagFull };
// Sets one cookie (exact case; an existing name keeps its place) unless a
// limit above refuses it; a refused cookie leaves Hint as it was. A Hint
// that is not exactly one object text starts a new bag.
TCookieWrite qbSetCookie(TControl* control, std::string_view name, std::string_view value);

// Joins two object texts into one without parsing them.
std::string qbMergeProps(std::string_view first, std::string_view second);
// Undoes the page's parameter escaping ("%XX" and "%uXXXX").
std::string qbUnescape(std::string_view text);
