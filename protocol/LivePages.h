#pragma once
// Pages that hear of their form's changes without asking. A change made
// outside a page's own request (a queued closure, another page's handler, a
// timer of the server) goes to the page over its channel: the update an
// event reply would carry, from the same kept lines and in the same
// numbering, at most one per page in flight and one per interval, the
// latest state winning. A page without an open channel gets what changed
// with its next reply or when its channel opens again.
#include <chrono>
#include <string>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <quibo/Executor.h>

#include "HttpConnection.h"
#include "PushChannel.h"

struct TServerContext;

// The channel's address; it can never be an app's (those end in ".qb").
inline constexpr const char* qbLivePath = "/_quibo/live";

class TLivePages {
public:
    // Two pushes to one page are at least this far apart (and at most twice
    // this, when the second waited).
    static constexpr std::chrono::milliseconds DefaultInterval{25};
    // A page whose channel closed and did not open again within this is
    // taken as gone, like one whose heartbeats stopped: the sweep ends its
    // session. An open channel keeps it alive.
    static constexpr int ReconnectSeconds = 20;
    // Pushing to many pages takes turns with the core's other work: a turn
    // pushes for at most about this long.
    static constexpr std::chrono::milliseconds PushTurn{2};

    struct TOptions {
        // 0 pushes every change as soon as the page took the last one.
        std::chrono::milliseconds Interval = DefaultInterval;
        // Whether a channel keeps its session alive, and its closing leaves
        // the page ReconnectSeconds to come back.
        bool KeepAlive = true;
    };
    TLivePages(TExecutor& core, TServerContext& server, TOptions options);
    TLivePages(TExecutor& core, TServerContext& server) : TLivePages(core, server, TOptions{}) {}
    ~TLivePages();
    TLivePages(const TLivePages&) = delete;
    TLivePages& operator=(const TLivePages&) = delete;

    // A channel the listener opened at qbLivePath for the page whose query
    // names its form ("i") and the number of the last update it applied
    // ("n"). A form this server does not have is answered as gone; a page
    // that missed an update gets its whole page again.
    void Open(THttpConnection& request, THttpGetFlag& flags, const std::shared_ptr<TPushChannel>& channel);

    std::size_t OpenChannels() const { return FPages.size(); }

private:
    struct TPage {
        std::shared_ptr<TPushChannel> Channel;
        std::int32_t Shunt = 0;
        bool Writing = false;  // a push is still going out
        bool Due = false;      // something to push; among FDue unless Writing
        bool Cooling = false;  // pushed within the interval
    };
    void PostFlush();
    void Flush();
    void MarkDue(std::int64_t handle);
    void PushDue();
    // Pushes what changed when the page can take it now; false when it
    // must wait (for the interval, or for its form's own request to end).
    bool Push(std::int64_t handle, TPage& page);
    void Closed(std::int64_t handle, const TPushChannel* channel);
    // message: a reply as the page receives it (qbEncodedReply).
    void Send(std::int64_t handle, TPage& page, std::string message);
    void ArmTick();
    void Tick();
    void KeepAlive();

    TExecutor& FCore;
    TServerContext& FServer;
    const TOptions FOptions;
    std::unordered_map<std::int64_t, TPage> FPages;  // by the page's form handle
    std::vector<std::int64_t> FDue;                  // pages with something to push
    // Pages pushed to in the last interval and in this one: each tick lets
    // the older ones go again.
    std::vector<std::int64_t> FCooling, FCoolingNext;
    bool FFlushPosted = false;
    TExecutor::TTimerId FTick = 0;
    TExecutor::TTimerId FKeepAlive = 0;
    // Cleared when the hub goes: tasks already posted then do nothing.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
