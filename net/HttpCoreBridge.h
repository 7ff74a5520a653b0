#pragma once
// Where the listener's sockets run and how a request stage reaches the core
// thread and comes back. Headless the sockets run on the core thread's own
// loop, and a completed request is handled at once; in the console build
// they run on a thread of the listener's own, which hands requests to the
// core in batches.
#include "HttpConnection.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>

class TExecutor;
class THttpSession;

// The stages at which a request meets the core.
enum class THttpStage { Get, PostHeader, PostedData, Channel };

class THttpCoreBridge {
public:
    virtual ~THttpCoreBridge() = default;
    // The loop that runs the sockets.
    virtual boost::asio::io_context& Loop() = 0;
    // Before the first Start: a loop of the bridge's own starts running.
    virtual void Run() = 0;
    // Whether the sockets' loop runs (a loop of its own only after Run).
    virtual bool Running() const = 0;
    // Core thread: runs f on the I/O side and waits for it; what f throws
    // reaches the caller.
    virtual void OnIo(const std::function<void()>& f) = 0;
    // I/O side: a request stage for the core's handlers.
    virtual void ToCore(const std::shared_ptr<THttpSession>& session, THttpStage stage, THttpGetFlag flag) = 0;
    // Core thread: the stage was handled; the I/O side settles it.
    virtual void BackToIo(THttpSession& session, THttpStage stage, THttpGetFlag flag, bool failed) = 0;
    // Core thread: f on the I/O side, at once or queued there; nothing once
    // the bridge shut down.
    virtual void ToIo(std::function<void()> f) = 0;
    // I/O side: f on the core thread, queued, never inside the caller.
    virtual void PostToCore(std::function<void()> f) = 0;
    // Core thread, once: closeAll on the I/O side, then a loop of the
    // bridge's own ends and drops what is still queued on it.
    virtual void Shutdown(const std::function<void()>& closeAll) = 0;
};

// Sockets on coreLoop, the loop that runs the core's tasks.
std::unique_ptr<THttpCoreBridge> qbCoreLoopBridge(boost::asio::io_context& coreLoop);
// Sockets on a loop and thread of the bridge's own; requests go to core.
std::unique_ptr<THttpCoreBridge> qbOwnThreadBridge(TExecutor& core);
