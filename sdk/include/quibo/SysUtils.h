#pragma once
// Date and time values as the classic libraries keep them.
#include <cstdint>
#include <string>
#include <string_view>

#include <quibo/Classes.h>

// Days since 30 December 1899; the fraction is the time of day. Before that
// day the value is negative and the fraction still counts forward from
// midnight (-1.25 is 29 December 1899, 06:00).
using TDateTime = double;

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = HoursPerDay * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr std::int64_t MSecsPerDay = std::int64_t{SecsPerDay} * 1000;
// Days from 30 December 1899 to 1 January 1970.
inline constexpr int UnixDateDelta = 25569;

// Throws std::invalid_argument for a date outside 1/1/1 .. 31/12/9999 or a
// time outside 0:00:00.000 .. 23:59:59.999.
QB_API TDateTime EncodeDate(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day);
QB_API TDateTime EncodeTime(std::uint16_t Hour, std::uint16_t Min, std::uint16_t Sec, std::uint16_t MSec);
QB_API bool TryEncodeDate(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day, TDateTime& Date);
QB_API bool TryEncodeTime(std::uint16_t Hour, std::uint16_t Min, std::uint16_t Sec, std::uint16_t MSec, TDateTime& Time);
// Both round to the millisecond first, so 23:59:59.9999 is the next day.
QB_API void DecodeDate(TDateTime DateTime, std::uint16_t& Year, std::uint16_t& Month, std::uint16_t& Day);
QB_API void DecodeTime(TDateTime DateTime, std::uint16_t& Hour, std::uint16_t& Min, std::uint16_t& Sec, std::uint16_t& MSec);

// Local time.
QB_API TDateTime Now();
QB_API TDateTime Date();
QB_API TDateTime Time();

// Patterns, case-insensitive: yyyy yy, m mm (minutes right after an hour),
// d dd, h hh, n nn, s ss, z zzz; text in '...' or "..." is copied as it is,
// any other character too: FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()).
QB_API std::string FormatDateTime(std::string_view Format, TDateTime DateTime);

// A URL's query or form text decoded: "%" with two hex digits is one byte,
// "+" a blank, anything else itself.
QB_API std::string UrlDecode(std::string_view Text);
