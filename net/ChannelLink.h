#pragma once
// The two halves of a push channel: the link the core holds (its
// TPushChannel) and the transport on the listener's I/O side (a WebSocket,
// or a request held open). They meet only through the listener's bridge:
// the link asks the transport to write or to close, and the transport
// reports a write done and, once, its end.
#include "HttpServer.h"
#include "PushChannel.h"

#include <memory>
#include <string>

class TChannelLink;

class TChannelTransport {
public:
    explicit TChannelTransport(std::shared_ptr<THttpServer::TImpl> impl) : ImplRef(std::move(impl)) {}
    // A transport that never reported its end reports it now.
    virtual ~TChannelTransport();
    TChannelTransport(const TChannelTransport&) = delete;
    TChannelTransport& operator=(const TChannelTransport&) = delete;

    // I/O side. Writes text as one message, or keeps it until the channel
    // opens; then ReportWritable, or the end.
    virtual void Write(std::string text) = 0;
    // I/O side. Closes, at once or once the channel opens; then the end.
    virtual void Shut() = 0;

    // Set on the core thread before the transport reaches the I/O side.
    std::weak_ptr<TChannelLink> Link;

protected:
    // I/O side; each reaches the link on the core thread.
    void ReportWritable();
    void ReportEnded();

    std::shared_ptr<THttpServer::TImpl> ImplRef;

private:
    bool FReported = false;
};

class TChannelLink final : public TPushChannel, public std::enable_shared_from_this<TChannelLink> {
public:
    // Core thread; the link counts among the listener's until it ends.
    TChannelLink(const std::shared_ptr<THttpServer::TImpl>& impl, std::weak_ptr<TChannelTransport> transport,
                 bool longPoll);
    // A link the core lets go closes its channel.
    ~TChannelLink() override;

    bool Send(std::string text) override;
    bool Closed() const override { return FClosed; }
    void Close() override;
    bool LongPoll() const override { return FLongPoll; }

    // Core thread, from the transport (or the listener's shutdown).
    void Writable();
    void Ended();

private:
    // Runs f with the transport on the I/O side; false once the listener is
    // gone.
    template <class F>
    bool ToTransport(F f);

    std::weak_ptr<THttpServer::TImpl> FImpl;
    std::weak_ptr<TChannelTransport> FTransport;
    bool FLongPoll;
    bool FClosed = false;
    bool FWriting = false;
    bool FEnded = false;
};
