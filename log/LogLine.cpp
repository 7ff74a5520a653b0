#include "LogLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
struct TLevelWords {
    const char* Name;
    const char* Priority;  // syslog's: err, warning, info, debug
};

TLevelWords Words(ELogLevel level)
{
    switch (level) {
    case ELogLevel::Error: return {"ERROR", "<3>"};
    case ELogLevel::Warning: return {"WARN", "<4>"};
    case ELogLevel::Info: return {"INFO", "<6>"};
    case ELogLevel::Debug: break;
    }
    return {"DEBUG", "<7>"};
}

// systemd names the journal's stream in JOURNAL_STREAM ("device:inode"); a
// stream that was redirected elsewhere since then no longer matches it.
bool WritesToJournal(FILE* stream)
{
    const char* named = std::getenv("JOURNAL_STREAM");
    struct stat status {};
    if (!named || fstat(fileno(stream), &status) != 0) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(named, "%llu:%llu", &device, &inode) != 2) return false;
    return device == static_cast<unsigned long long>(status.st_dev) &&
           inode == static_cast<unsigned long long>(status.st_ino);
}
}  // namespace

std::string qbLogLineText(ELogLevel level, std::string_view text, std::chrono::system_clock::time_point when,
                          bool journal)
{
    using namespace std::chrono;
    const auto since = when.time_since_epoch();
    const std::time_t seconds = duration_cast<std::chrono::seconds>(since).count();
    const auto millis = static_cast<int>(duration_cast<milliseconds>(since).count() % 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char stamp[40];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ ", millis < 0 ? 0 : millis);
    const TLevelWords words = Words(level);
    std::string line;
    line.reserve(text.size() + 40);
    if (journal) line += words.Priority;
    line += stamp;
    line += words.Name;
    line += ' ';
    // One call is one line: a line break in the text (which may carry what
    // a client sent) can never start a line of its own.
    for (const char c : text) {
        if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else line += c;
    }
    line += '\n';
    return line;
}

void qbLog(ELogLevel level, std::string_view text)
{
    FILE* stream = level == ELogLevel::Error || level == ELogLevel::Warning ? stderr : stdout;
    static const bool outJournal = WritesToJournal(stdout);
    static const bool errJournal = WritesToJournal(stderr);
    const std::string line =
        qbLogLineText(level, text, std::chrono::system_clock::now(), stream == stderr ? errJournal : outJournal);
    std::fwrite(line.data(), 1, line.size(), stream);
}
