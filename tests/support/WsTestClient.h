#pragma once
// A WebSocket client for tests and benchmarks on loopback: every step ends
// within a limit; a step that does not is cut by closing the socket and
// answers timed_out.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ws_test {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

class TWsClient {
public:
    TWsClient() : FWs(FIo)
    {
        FWs.auto_fragment(false); // a message is one frame, as browsers send it
        FWs.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping)
                ++Pings;
        });
    }

    // Asks for an upgrade of target; origin empty sends none. res is the
    // server's answer to it.
    error_code Upgrade(std::uint16_t port, const std::string& target, const std::string& origin,
                       websocket::response_type& res, std::optional<int> receiveBuffer = std::nullopt)
    {
        error_code ec;
        auto& socket = FWs.next_layer();
        socket.open(net::ip::tcp::v4(), ec);
        if (receiveBuffer)
            socket.set_option(net::socket_base::receive_buffer_size(*receiveBuffer), ec);
        socket.connect({net::ip::make_address("127.0.0.1"), port}, ec);
        if (ec)
            return ec;
        FWs.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
            if (!origin.empty())
                req.set(beast::http::field::origin, origin);
        }));
        const std::string host = "127.0.0.1:" + std::to_string(port);
        return Await([&](auto done) { FWs.async_handshake(res, host, target, std::move(done)); }, 5s);
    }

    // The next message into text; the error once the stream ended.
    error_code Read(std::string& text, std::chrono::steady_clock::duration limit = 5s)
    {
        FBuffer.clear();
        const auto ec = Await([&](auto done) { FWs.async_read(FBuffer, std::move(done)); }, limit);
        text = beast::buffers_to_string(FBuffer.data());
        return ec;
    }

    error_code Write(const std::string& text)
    {
        return Await([&](auto done) { FWs.async_write(net::buffer(text), std::move(done)); }, 5s);
    }

    // A masked text frame of size bytes, written at once below the stream.
    error_code WriteRawFrame(std::size_t size)
    {
        std::string frame = {char(0x81), char(0xFE), char(size >> 8), char(size & 0xFF), 0, 0, 0, 0};
        frame.append(size, 'x'); // masked with a key of zeros
        error_code ec;
        net::write(FWs.next_layer(), net::buffer(frame), ec);
        return ec;
    }

    error_code Ping()
    {
        return Await([&](auto done) { FWs.async_ping({}, std::move(done)); }, 5s);
    }

    // The close frame's code the server sent.
    std::uint16_t CloseCode() const { return FWs.reason().code; }
    std::atomic<int> Pings{0};

private:
    template <class Start>
    error_code Await(Start start, std::chrono::steady_clock::duration limit)
    {
        std::optional<error_code> result;
        start([&result](error_code ec, auto&&...) { result = ec; });
        FIo.restart();
        FIo.run_for(limit);
        if (!result) {
            error_code ignored;
            FWs.next_layer().close(ignored);
            FIo.restart();
            FIo.run();
            return net::error::timed_out;
        }
        return *result;
    }

    net::io_context FIo;
    websocket::stream<net::ip::tcp::socket> FWs;
    beast::flat_buffer FBuffer;
};
}  // namespace ws_test

using ws_test::TWsClient;
