#pragma once
// What a page sends up its push channel: nothing that matters. Every
// message is read and dropped, within bounds on what a client can make the
// server do: a message over the cap fails the connection (Beast closes it
// with 1009, "too big"), and more frames in a window than allowed end it as
// a flood (the owner closes it with 1008, "policy"). A template over the
// stream so that the fuzz target feeds this same reading from memory.
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

struct TFrameLimits {
    std::size_t MessageMax = 4096;  // bytes of one incoming message
    unsigned WindowFrames = 100;    // frames (data and control) allowed in one window
    std::chrono::steady_clock::duration Window = std::chrono::seconds(10);
};

template <class Ws>
class TFrameDrain {
public:
    using error_code = boost::system::error_code;

    // Sets the stream's cap and counts its frames; ws and limits outlive
    // it. flood
    // runs once, queued on the stream's executor, when the frames pass the
    // bound; reading stops there, and the owner closes.
    TFrameDrain(Ws& ws, const TFrameLimits& limits, std::function<void()> flood)
        : FWs(ws), FLimits(limits), FFlood(std::move(flood))
    {
        ws.read_message_max(limits.MessageMax);
        // Control frames are answered inside Beast's read and never
        // complete it, so they are counted here.
        ws.control_callback([this](boost::beast::websocket::frame_type, boost::beast::string_view) { Count(); });
    }
    TFrameDrain(const TFrameDrain&) = delete;
    TFrameDrain& operator=(const TFrameDrain&) = delete;

    // Reads into discard (its bytes are never looked at, so channels may
    // share it) until the stream fails, then calls ended(ec) once; or until
    // a flood. keep rides in every pending read.
    template <class Keep, class Ended>
    void Start(Keep keep, boost::asio::mutable_buffer discard, Ended ended)
    {
        FWs.async_read_some(discard, TRead<Keep, Ended>{this, std::move(keep), discard, std::move(ended)});
    }

    // Bytes of the message being read so far; never more than the cap.
    std::uint64_t MessageBytes() const { return FMessage; }
    bool Flooded() const { return FFlooded; }

private:
    template <class Keep, class Ended>
    struct TRead {
        TFrameDrain* Drain;
        Keep KeepAlive;
        boost::asio::mutable_buffer Discard;
        Ended Done;

        void operator()(error_code ec, std::size_t n)
        {
            TFrameDrain& d = *Drain;
            if (ec)
                return Done(ec);
            d.FMessage += n;
            if (d.FWs.is_message_done())
                d.FMessage = 0;
            d.Count();
            if (d.FFlooded)
                return;
            Ws& ws = d.FWs;
            ws.async_read_some(Discard, std::move(*this));
        }
    };

    void Count()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - FWindowStart >= FLimits.Window) {
            FWindowStart = now;
            FFrames = 0;
        }
        if (++FFrames > FLimits.WindowFrames && !FFlooded) {
            FFlooded = true;
            boost::asio::post(FWs.get_executor(), FFlood);
        }
    }

    Ws& FWs;
    const TFrameLimits& FLimits;
    std::function<void()> FFlood;
    std::chrono::steady_clock::time_point FWindowStart{};
    unsigned FFrames = 0;
    bool FFlooded = false;
    std::uint64_t FMessage = 0;
};
