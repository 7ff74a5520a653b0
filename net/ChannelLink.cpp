/*
 * Carries a push channel between two threads. The core-side link hands Write and Shut to the I/O
 * side through the listener's bridge. The transport posts Writable and Ended back to the core.
 * Each side reaches the other through a weak pointer, so a half that is already gone is skipped.
 * The link keeps three flags: FWriting allows one write in flight, FClosed is set once it closes
 * or the listener is gone, and FEnded is set by the single end report.
 */
#include "ChannelLink.h"

#include "ListenerState.h"

TChannelTransport::~TChannelTransport()
{
    ReportEnded();
}

void TChannelTransport::ReportWritable()
{
    // Only the end report sets FReported, so after the end no further writable notice is posted.
    if (FReported)
        return;
    ImplRef->Bridge->PostToCore([link = Link] {
        if (auto l = link.lock())
            l->Writable();
    });
}

void TChannelTransport::ReportEnded()
{
    if (FReported)
        return;
    FReported = true;
    ImplRef->Bridge->PostToCore([link = Link] {
        if (auto l = link.lock())
            l->Ended();
    });
}

TChannelLink::TChannelLink(const std::shared_ptr<THttpServer::TImpl>& impl,
                           std::weak_ptr<TChannelTransport> transport, bool longPoll)
    : FImpl(impl), FTransport(std::move(transport)), FLongPoll(longPoll)
{
    impl->Links.insert(this);
}

TChannelLink::~TChannelLink()
{
    if (!FClosed)
        ToTransport([](TChannelTransport& t) { t.Shut(); });
    if (auto impl = FImpl.lock())
        impl->Links.erase(this);
}

template <class F>
bool TChannelLink::ToTransport(F f)
{
    auto impl = FImpl.lock();
    if (!impl || !impl->Owner)
        return false;
    impl->Bridge->ToIo([transport = FTransport, f = std::move(f)]() mutable {
        if (auto t = transport.lock())
            f(*t);
    });
    return true;
}

bool TChannelLink::Send(std::string text)
{
    // A Send before the previous write's Writable comes back is refused, so the transport sees at
    // most one Write at a time.
    if (FClosed || FWriting)
        return false;
    if (!ToTransport([text = std::move(text)](TChannelTransport& t) mutable { t.Write(std::move(text)); })) {
        FClosed = true;
        return false;
    }
    FWriting = true;
    return true;
}

void TChannelLink::Close()
{
    if (FClosed)
        return;
    FClosed = true;
    ToTransport([](TChannelTransport& t) { t.Shut(); });
}

void TChannelLink::Writable()
{
    if (FEnded)
        return;
    FWriting = false;
    if (!FClosed && OnWritable)
        OnWritable();
}

void TChannelLink::Ended()
{
    if (FEnded)
        return;
    // Ended marks the link closed too, so Send and Close do nothing afterwards and the destructor
    // sends no Shut.
    FEnded = FClosed = true;
    FWriting = false;
    // Handlers often hold the channel themselves; letting them go breaks
    // that cycle.
    auto closed = std::move(OnClosed);
    OnWritable = nullptr;
    OnClosed = nullptr;
    if (closed)
        closed();
}
