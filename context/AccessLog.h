#pragma once
// The access log: one line per answered request, in the combined log format
// followed by the seconds the answer took and the request's note (app and
// message kind). Lines gather in memory and a background writer appends
// them, so no request waits on the disk; a file that cannot be written loses
// lines, never answers.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "BackgroundWriter.h"
#include "ClientAddress.h"
#include "HttpServer.h"

// The most bytes of a client's text a line keeps per field: the request line,
// and each of referer, user agent and note. A longer text is cut there (on a
// character boundary) and its field ends in qbAccessLogCutMark inside the quotes.
inline constexpr std::size_t qbAccessLogRequestMost = 4096;
inline constexpr std::size_t qbAccessLogFieldMost = 1024;
inline constexpr std::string_view qbAccessLogCutMark = "...";

// The line for one answer to client (its address, see TTrustedProxies),
// ending in a line feed.
std::string qbAccessLogLine(const THttpServer::TAnswered& answered, std::string_view client, std::time_t when);

class TAccessLog {
public:
    // Opens (creates) the file to see that it can be written. Lines are
    // appended to the file of that name, whole or not at all; while that
    // fails, or while the log's file system has less than diskReserve bytes
    // free, lines are lost: said once, and counted when writing resumes or
    // the log closes.
    // Lines name the client as proxies tell it.
    TAccessLog(std::filesystem::path file, std::uint64_t diskReserve, TTrustedProxies proxies);
    // Writes what is gathered.
    ~TAccessLog();
    TAccessLog(const TAccessLog&) = delete;
    TAccessLog& operator=(const TAccessLog&) = delete;

    // Whether the file could be written last time; the reason when not.
    bool Open(std::string& reason) const;
    // Any thread.
    void Write(const THttpServer::TAnswered& answered);
    // After a rotation: what is gathered is written now, to a new file of
    // the name (each append opens the file by its name).
    void Reopen();

private:
    void Append(const std::vector<std::string>& lines);

    const std::filesystem::path FFile;
    const std::uint64_t FReserve;
    const TTrustedProxies FProxies;
    mutable std::mutex FMutex;  // FError's
    std::string FError;
    // The writer's own: lines lost since writing last failed.
    std::uint64_t FDropped = 0;
    bool FFailing = false;
    // Last: stopped before the members its sink reads go.
    TBackgroundWriter FWriter;
};
