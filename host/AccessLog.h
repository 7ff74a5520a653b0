#pragma once
// The access log: one line per answered request, in the combined log format
// followed by the seconds the answer took and the request's note (app and
// message kind). Lines gather in memory and a writer thread of the log's own
// appends them, so no request waits on the disk; a file that cannot be
// written loses lines, never answers.
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "HttpServer.h"

// The line for one answer, ending in a line feed.
std::string qbAccessLogLine(const THttpServer::TAnswered& answered, std::time_t when);

class TAccessLog {
public:
    // Opens (creates, appends to) the file. While it cannot be opened it is
    // tried again at each flush, and the lines of the meantime are lost.
    explicit TAccessLog(std::filesystem::path file);
    // Writes what is gathered.
    ~TAccessLog();
    TAccessLog(const TAccessLog&) = delete;
    TAccessLog& operator=(const TAccessLog&) = delete;

    // Whether the file is open now; the reason when not.
    bool Open(std::string& reason) const;
    // Any thread.
    void Write(const THttpServer::TAnswered& answered);
    // Closes and opens the file again by its name (after a rotation).
    void Reopen();

private:
    void Run();
    void OpenFile();

    const std::filesystem::path FFile;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::string FPending;
    bool FReopen = false, FStop = false;
    int FFd = -1;
    std::string FError;
    std::thread FWriter;
};
