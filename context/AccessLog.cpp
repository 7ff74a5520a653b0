#include "AccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include <quibo/TextCoding.h>

#include "LogLine.h"
#include "SafeFile.h"

namespace {
// Gathered lines beyond this are dropped until the writer catches up.
constexpr std::size_t kPendingLimit = 8 << 20;
// The writer wakes for this much, or after the interval below.
constexpr std::size_t kFlushSize = 64 << 10;
constexpr std::chrono::milliseconds kFlushInterval = std::chrono::seconds(1);

// Quotes and backslashes escaped, control bytes as \xHH: a line stays one
// line. Text beyond most bytes is cut at a character boundary and marked.
void AppendQuoted(std::string& out, std::string_view text, std::size_t most)
{
    bool cut = false;
    if (text.size() > most) {
        std::size_t keep = most;
        // Back to the first byte of a character: a continuation byte is 10xxxxxx.
        while (keep > 0 && IsUtf8Continuation(text[keep]) && most - keep < 3) --keep;
        text = text.substr(0, keep);
        cut = true;
    }
    out += '"';
    if (text.empty() && !cut) out += '-';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    if (cut) out += qbAccessLogCutMark;
    out += '"';
}
}  // namespace

std::string qbAccessLogLine(const THttpServer::TAnswered& answered, std::string_view address, std::time_t when)
{
    const THttpConnection& client = answered.Client;
    std::string line = address.empty() ? "-" : std::string(address);
    std::tm local{};
    localtime_r(&when, &local);
    char time[40];
    std::strftime(time, sizeof time, " - - [%d/%b/%Y:%H:%M:%S %z] ", &local);
    line += time;
    std::string request;
    if (!client.Method.empty()) {
        request = client.Method + " " + client.Path;
        if (!client.Params.empty()) request += "?" + client.Params;
        request += " " + client.Version;
    }
    AppendQuoted(line, request, qbAccessLogRequestMost);
    line += ' ' + std::to_string(answered.Status) + ' ';
    line += answered.BytesSent ? std::to_string(answered.BytesSent) : "-";
    line += ' ';
    AppendQuoted(line, answered.Referer, qbAccessLogFieldMost);
    line += ' ';
    AppendQuoted(line, answered.UserAgent, qbAccessLogFieldMost);
    char took[32];
    std::snprintf(took, sizeof took, " %.6f ", std::chrono::duration<double>(answered.Took).count());
    line += took;
    AppendQuoted(line, client.LogNote, qbAccessLogFieldMost);
    line += '\n';
    return line;
}

TAccessLog::TAccessLog(std::filesystem::path file, std::uint64_t diskReserve, TTrustedProxies proxies)
    : FFile(std::move(file)),
      FReserve(diskReserve),
      FProxies(std::move(proxies)),
      FWriter({.MostBytes = kPendingLimit, .GatherBytes = kFlushSize, .GatherFor = kFlushInterval},
              [this](const std::vector<std::string>& lines, std::stop_token) { Append(lines); })
{
    const int fd = ::open(FFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd >= 0) ::close(fd);
    else FError = FFile.string() + ": " + std::strerror(errno);
    // The owner says this one at the start.
    FFailing = fd < 0;
}

TAccessLog::~TAccessLog()
{
    FWriter.Stop();
    if (FDropped) qbLog(ELogLevel::Warning, "Access log: lines lost: " + std::to_string(FDropped));
}

bool TAccessLog::Open(std::string& reason) const
{
    const std::lock_guard lock(FMutex);
    reason = FError;
    return FError.empty();
}

void TAccessLog::Write(const THttpServer::TAnswered& answered)
{
    FWriter.Push(qbAccessLogLine(answered, FProxies.ClientAddress(answered.Client), std::time(nullptr)));
}

void TAccessLog::Reopen()
{
    FWriter.Flush();
}

// The writer's: the batch whole or not at all, so a full disk never leaves
// a torn line for the next one to be glued to.
void TAccessLog::Append(const std::vector<std::string>& lines)
{
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size();
    std::string batch;
    batch.reserve(size);
    for (const auto& line : lines) batch += line;
    if (batch.empty()) return;
    std::string error;
    if (!qbDiskHasRoom(FFile.parent_path(), batch.size(), FReserve)) {
        error = FFile.string() + ": less than the disk reserve (" + std::to_string(FReserve) + " bytes) is free";
    } else {
        try {
            qbAppendRecord(FFile, batch, {}, 0640);
        } catch (const std::exception& failure) {  // whatever it is, it costs lines only
            error = failure.what();
        }
    }
    if (error.empty() && FFailing) {
        qbLog(ELogLevel::Info, "Access log: writing again; lines lost: " + std::to_string(FDropped));
        FDropped = 0;
    } else if (!error.empty()) {
        if (!FFailing) qbLog(ELogLevel::Warning, "Access log: " + error + "; lines are lost until it can be written");
        FDropped += lines.size();
    }
    FFailing = !error.empty();
    const std::lock_guard lock(FMutex);
    FError = std::move(error);
}
