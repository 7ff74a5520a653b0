/*
 * Converts between TDateTime, a count of days whose fraction is the time of day, and calendar
 * fields, through std::chrono calendar types shifted by UnixDateDelta. FormatDateTime decodes
 * once, then walks the format expanding runs of letters into padded fields.
 */
#include <quibo/SysUtils.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <quibo/TextCoding.h>

namespace {
using namespace std::chrono;

// Whole days and milliseconds of the day, rounded to the millisecond.
struct TSplit {
    std::int64_t Days;
    std::int64_t MSecs;
};

TSplit Split(TDateTime value)
{
    // Rounding comes before the split, so a value less than half a millisecond short of midnight
    // yields the next day at 0 ms instead of 24:00. Negative values split their magnitude and
    // negate only the days: -1.25 gives Days -1 and MSecs 21600000, six hours.
    const auto total = static_cast<std::int64_t>(std::llround(std::fabs(value) * static_cast<double>(MSecsPerDay)));
    const std::int64_t days = total / MSecsPerDay;
    return {value < 0 ? -days : days, total % MSecsPerDay};
}

std::string Padded(int value, int width)
{
    char text[16];
    // Pads with zeros to width, so Padded(7, 2) gives "07"; wider values are not cut.
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// ASCII only, so format letters match in either case.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool TryEncodeDate(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day, TDateTime& Date)
{
    // Years outside 1..9999, and dates ok() rejects such as a 31st in a 30-day month, return false
    // and leave Date untouched.
    if (Year < 1 || Year > 9999) return false;
    const year_month_day ymd{year{Year}, month{Month}, day{Day}};
    if (!ymd.ok()) return false;
    // Days since the Unix epoch plus UnixDateDelta give the TDateTime day number.
    Date = static_cast<TDateTime>(sys_days(ymd).time_since_epoch().count() + UnixDateDelta);
    return true;
}

bool TryEncodeTime(std::uint16_t Hour, std::uint16_t Min, std::uint16_t Sec, std::uint16_t MSec, TDateTime& Time)
{
    if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) return false;
    // For example 12:30:00.000 gives 45000000 ms, about 0.5208 of an 86400000 ms day.
    const std::int64_t msecs = ((Hour * 60 + Min) * 60 + Sec) * std::int64_t{1000} + MSec;
    Time = static_cast<double>(msecs) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeDate(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(Year, Month, Day, result)) throw std::invalid_argument("EncodeDate: invalid date");
    return result;
}

TDateTime EncodeTime(std::uint16_t Hour, std::uint16_t Min, std::uint16_t Sec, std::uint16_t MSec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) throw std::invalid_argument("EncodeTime: invalid time");
    return result;
}

void DecodeDate(TDateTime DateTime, std::uint16_t& Year, std::uint16_t& Month, std::uint16_t& Day)
{
    // Only the day part is used; the time of day is ignored.
    const year_month_day ymd{sys_days{days{Split(DateTime).Days - UnixDateDelta}}};
    Year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    Month = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month()));
    Day = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()));
}

void DecodeTime(TDateTime DateTime, std::uint16_t& Hour, std::uint16_t& Min, std::uint16_t& Sec, std::uint16_t& MSec)
{
    std::int64_t msecs = Split(DateTime).MSecs;
    MSec = static_cast<std::uint16_t>(msecs % 1000);
    msecs /= 1000;
    Sec = static_cast<std::uint16_t>(msecs % 60);
    msecs /= 60;
    Min = static_cast<std::uint16_t>(msecs % 60);
    Hour = static_cast<std::uint16_t>(msecs / 60);
}

TDateTime Now()
{
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Milliseconds come from the same clock reading as the seconds; a negative remainder, for a
    // clock before the epoch, is taken as 0.
    const auto msecs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // A leap second reads as the last second of its minute.
    const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    return EncodeDate(static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
                      static_cast<std::uint16_t>(local.tm_mday)) +
           EncodeTime(static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
                      static_cast<std::uint16_t>(sec), static_cast<std::uint16_t>(msecs < 0 ? 0 : msecs));
}

TDateTime Date()
{
    // Drops the time of day.
    return std::trunc(Now());
}

TDateTime Time()
{
    const TDateTime now = Now();
    // Keeps only the time of day.
    return now - std::trunc(now);
}

std::string FormatDateTime(std::string_view Format, TDateTime DateTime)
{
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDate(DateTime, year, month, day);
    DecodeTime(DateTime, hour, min, sec, msec);

    std::string result;
    bool afterHour = false;  // "m" right after an hour means minutes
    std::size_t i = 0;
    while (i < Format.size()) {
        const char c = Lower(Format[i]);
        if (c == '\'' || c == '"') {
            // Text in single or double quotes is copied without its quotes; an unclosed quote runs
            // to the end of the format.
            const std::size_t close = Format.find(Format[i], i + 1);
            const std::size_t end = close == std::string_view::npos ? Format.size() : close;
            result.append(Format.substr(i + 1, end - i - 1));
            i = end == Format.size() ? end : end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < Format.size() && Lower(Format[i + run]) == c) ++run;
        const bool wide = run >= 2;
        switch (c) {
        // Three or more y's give the four-digit year, fewer its last two digits.
        case 'y': result += run >= 3 ? Padded(year, 4) : Padded(year % 100, 2); break;
        case 'm': result += Padded(afterHour ? min : month, wide ? 2 : 1); break;
        case 'd': result += Padded(day, wide ? 2 : 1); break;
        case 'h': result += Padded(hour, wide ? 2 : 1); break;
        case 'n': result += Padded(min, wide ? 2 : 1); break;
        case 's': result += Padded(sec, wide ? 2 : 1); break;
        case 'z': result += Padded(msec, run >= 3 ? 3 : 1); break;
        default:
            // Other characters pass through and leave afterHour as it is, so the ':' in "hh:mm"
            // does not stop "mm" from meaning minutes.
            result.append(Format.substr(i, run));
            i += run;
            continue;
        }
        afterHour = c == 'h';
        i += run;
    }
    return result;
}

std::string UrlDecode(std::string_view Text)
{
    // A '+' decodes to a blank.
    return *PercentDecode(Text, {.PlusIsBlank = true});
}
