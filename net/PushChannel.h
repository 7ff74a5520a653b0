#pragma once
// A page's push channel as the core sees it: the server sends the page text
// without being asked. One interface over a WebSocket and a long-poll.
// Core thread only.
#include <functional>
#include <string>

class TPushChannel {
public:
    virtual ~TPushChannel() = default;
    // Sends text as one message. False, and nothing taken, while the
    // previous message is still being written or once the channel is
    // closed: the caller keeps its state and sends the latest when
    // OnWritable comes, so a slow reader never grows a queue. A long-poll
    // carries one message: after it, OnClosed follows instead.
    virtual bool Send(std::string text) = 0;
    virtual bool Closed() const = 0;
    // Closes it (a WebSocket says "going away", a held long-poll is answered
    // 204); OnClosed follows.
    virtual void Close() = 0;
    // Whether this is a held long-poll rather than a WebSocket.
    virtual bool LongPoll() const = 0;

    // Set by the core's handler when it accepts the channel; called on the
    // core thread, never from inside Send or Close.
    std::function<void()> OnWritable; // the last message went out; the next may be sent
    std::function<void()> OnClosed;   // closed by either side, or failed; called once
};
