#pragma once
// The server's own lines on its standard streams: each opens with a UTC
// timestamp and a level, so a plain file reads and sorts well; under the
// journal it also opens with its syslog priority, which journald takes off
// and keeps as the entry's priority.
#include <chrono>
#include <string>
#include <string_view>

enum class ELogLevel { Error, Warning, Info, Debug };

// Errors and warnings go to standard error, the rest to standard output,
// each line in one write so that lines from several threads never mix.
void qbLog(ELogLevel level, std::string_view text);

// "2026-12-13T10:24:08.123Z WARN text", led by "<4>" when journal is set;
// line breaks in text written as "\n" and "\r".
std::string qbLogLineText(ELogLevel level, std::string_view text, std::chrono::system_clock::time_point when,
                          bool journal);
