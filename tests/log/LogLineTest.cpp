// The server's own lines: time and level first, the journal's priority
// before them when the stream is the journal's.
#include <gtest/gtest.h>

#include <chrono>

#include "LogLine.h"

// 1'700'000'000'045 ms after the epoch prints in UTC with three decimals; the journal prefixes are
// the syslog priorities 3, 4, 6 and 7 for error, warning, info and debug.
TEST(LogLine, TimeLevelAndJournalPriority)
{
    // 2023-11-14T22:13:20.045Z
    const std::chrono::system_clock::time_point when{std::chrono::milliseconds(1'700'000'000'045)};
    const struct {
        ELogLevel level;
        bool journal;
        const char* line;
    } cases[] = {
        {ELogLevel::Error, false, "2023-11-14T22:13:20.045Z ERROR text\n"},
        {ELogLevel::Warning, false, "2023-11-14T22:13:20.045Z WARN text\n"},
        {ELogLevel::Info, false, "2023-11-14T22:13:20.045Z INFO text\n"},
        {ELogLevel::Debug, false, "2023-11-14T22:13:20.045Z DEBUG text\n"},
        {ELogLevel::Error, true, "<3>2023-11-14T22:13:20.045Z ERROR text\n"},
        {ELogLevel::Warning, true, "<4>2023-11-14T22:13:20.045Z WARN text\n"},
        {ELogLevel::Info, true, "<6>2023-11-14T22:13:20.045Z INFO text\n"},
        {ELogLevel::Debug, true, "<7>2023-11-14T22:13:20.045Z DEBUG text\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbLogLineText(c.level, "text", when, c.journal), c.line);
}

// The line feed and carriage return inside the text are written as backslash-n and backslash-r, so
// the forged time and level stay inside one DEBUG line and only the final line feed ends it; a
// default time point prints as the epoch.
TEST(LogLine, ALineBreakInTheTextCannotStartALine)
{
    const std::chrono::system_clock::time_point when{};
    EXPECT_EQ(qbLogLineText(ELogLevel::Debug, "a\n1970-01-01T00:00:00.000Z ERROR forged\r\n", when, false),
              "1970-01-01T00:00:00.000Z DEBUG a\\n1970-01-01T00:00:00.000Z ERROR forged\\r\\n\n");
}
