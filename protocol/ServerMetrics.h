#pragma once
// What the server counts for operators, read as Prometheus text. Counts of
// the core thread are plain numbers it alone touches; those the listener
// adds from its own thread are atomics.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>


#include "JsonUtil.h"

enum class TMessageReply { None, Ok, Update, ShowForm, Html, Gone };
inline constexpr std::size_t kReplyKinds = 6;
enum class TEventKind { Control, Screen, Scroll, Cookie };
inline constexpr std::size_t kEventKinds = 4;

std::string_view qbMessageReplyName(TMessageReply kind);
std::string_view qbEventKindName(TEventKind kind);
// The kind of an event message by its control member ("_screen", ...).
TEventKind qbEventKindOf(std::string_view control);

class TServerMetrics {
public:
    // Upper bounds of the event time histogram, in seconds.
    static constexpr std::array<double, 12> kEventBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                          0.05,   0.1,   0.25,   0.5,   1,    2.5};

    // Core thread.
    void SessionCreated(std::int64_t handle, std::string_view app);
    void EventHandled(std::int64_t handle, TEventKind kind, std::chrono::steady_clock::duration took);
    void Replied(TMessageReply kind) { ++FReplies[static_cast<std::size_t>(kind)]; }
    // One sweep tick: the forms it freed and the time it took. Also forgets
    // forms that are gone by other ways.
    void Swept(int freed, std::chrono::steady_clock::duration took);
    // Live pages: channels open now, one push sent, one held back (by the
    // interval or its page's own request) to go out later with the latest.
    void ChannelsOpen(std::size_t count) { FChannelsOpen = count; }
    void Pushed(std::size_t bytes)
    {
        ++FPushes;
        FPushBytes += bytes;
    }
    void PushHeldBack() { ++FPushesHeldBack; }
    // App code that held the core thread past the long-handler threshold.
    void LongHandler(std::chrono::steady_clock::duration took);
    // The app a session form was made by; empty when unknown.
    std::string_view AppOf(std::int64_t handle) const;

    // Any thread: one answered request.
    void Answered(std::string_view method, std::string_view path, unsigned status, std::uint64_t bytesSent,
                  std::int64_t bodyBytes);

    // The text of the metrics address; openConnections from the listener.
    std::string Text(std::size_t openConnections);

private:
    struct TApp {
        std::string Name;
        std::uint64_t Created = 0;
        std::array<std::uint64_t, kEventKinds> Events{};
    };
    struct TPosts {
        std::atomic<std::uint64_t> Count{0}, Bytes{0}, Refused{0};
    };
    void Forget();

    std::vector<TApp> FApps;
    std::unordered_map<std::int64_t, std::size_t> FAppOfForm;  // live session form -> FApps index
    std::uint64_t FSwept = 0;
    std::array<std::uint64_t, kReplyKinds> FReplies{};
    std::array<std::uint64_t, kEventBuckets.size() + 1> FEventBuckets{};  // the last one is +Inf
    double FEventSeconds = 0;
    std::uint64_t FSweepTicks = 0;
    double FSweepSeconds = 0;
    double FLastSweepSeconds = 0;
    std::size_t FChannelsOpen = 0;
    std::uint64_t FPushes = 0, FPushBytes = 0, FPushesHeldBack = 0;
    std::uint64_t FLongHandlers = 0;
    double FLongHandlerSeconds = 0;

    std::array<std::atomic<std::uint64_t>, 600> FStatus{};
    std::atomic<std::uint64_t> FBytesSent{0};
    TPosts FPosts, FUploads;
};

// Which peers may read the metrics: addresses and networks ("10.0.0.0/8").
// The process's resident memory in bytes and CPU time in seconds; 0 when unknown.
std::uint64_t qbResidentBytes();
double qbCpuSeconds();
