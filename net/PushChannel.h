#pragma once
// A page's channel as the core sees it. Core thread only.
#include <functional>
#include <string>

class TPushChannel {
public:
    virtual ~TPushChannel() = default;
    // Sends text as one message. False, and nothing taken, while the previous
    // message is still being written or once the channel is closed: the caller
    // keeps its state and sends the latest when OnWritable comes (so a slow
    // reader never grows a queue).
    virtual bool Send(std::string text) = 0;
    virtual bool Closed() const = 0;
    // Closes it (a WebSocket says "going away"); OnClosed follows.
    virtual void Close() = 0;
    // Set by the core's handler when it accepts the channel; called on the core thread.
    std::function<void()> OnWritable;  // the last message went out; the next may be sent
    std::function<void()> OnClosed;    // closed by either side, or failed; called once
};
