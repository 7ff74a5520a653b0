#pragma once
// The monitor channel: a copy of a text for an external monitor program
// (quibo-monitor) listening on a Unix socket named TMsgMonitor. The message
// is a data word 0 (8 bytes), the byte count 2n+1 (4 bytes) for a text of n
// UTF-16 code units, then that many bytes of the text in UTF-16LE with its
// zero terminator; the sender waits for the monitor's one-byte receipt.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "BackgroundWriter.h"

// $XDG_RUNTIME_DIR/TMsgMonitor, or TMsgMonitor in a private folder of the
// user under the temporary folder; TMsgMonitor.node<N> for a node.
std::filesystem::path qbMonitorSocketPath(std::optional<std::uint32_t> node = std::nullopt);

// Why the folder may not hold the monitor's socket, or nothing when it may:
// it must be a real folder (no symbolic link), owned by this user and open
// to nobody else (mode 0700), so no one else can listen in our place.
std::optional<std::string> qbMonitorFolderProblem(const std::filesystem::path& folder);

// The bytes sent for a text.
std::string qbMonitorMessage(std::string_view text);

// The bounds of the monitor channel's queue, and how long its helper waits
// on the monitor for the sending and for the receipt.
struct TMonitorLimits {
    std::size_t Texts = 64;
    std::size_t Bytes = 8u << 20;
    std::chrono::milliseconds Wait{1000};
};

// Hands texts to a running monitor of the same user through a background
// writer, so a slow, stopped or absent monitor never holds up the caller.
// Texts wait in a bounded queue; what does not fit is dropped and counted.
class TMonitorChannel {
public:
    // onRefused is called on the helper thread when the socket's folder is
    // refused, once until it is accepted again; standard error by default.
    using TReport = std::function<void(const std::string&)>;
    explicit TMonitorChannel(std::filesystem::path socketPath = qbMonitorSocketPath(), TMonitorLimits limits = {},
                             TReport onRefused = {});
    // Stops the helper at once; texts still queued are not sent.
    ~TMonitorChannel() = default;
    TMonitorChannel(const TMonitorChannel&) = delete;
    TMonitorChannel& operator=(const TMonitorChannel&) = delete;

    // Never blocks on the monitor.
    void Send(std::string_view text);
    // Texts that found the queue full.
    std::uint64_t Dropped() const;

private:
    void Deliver(const std::string& text, std::stop_token stop);
    // stopFd: an eventfd that the stop makes readable.
    bool WaitFor(int fd, short events, int stopFd) const;

    const std::filesystem::path FSocketPath;
    const TMonitorLimits FLimits;
    const TReport FOnRefused;
    bool FRefused = false;  // helper thread only
    // Last: stopped before the members its sink reads go.
    TBackgroundWriter FWriter;
};
