#pragma once
// A client connection's bytes: plain TCP, or TLS over it. One type for both,
// so that the connection (and the WebSocket that takes it over) is written
// once; the deadlines are the TCP stream's either way.
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <memory>
#include <utility>
#include <variant>

class TClientStream {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    using TTls = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    explicit TClientStream(boost::asio::ip::tcp::socket socket)
        : FStream(std::in_place_index<0>, std::move(socket))
    {
    }
    TClientStream(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls)
        : FStream(std::in_place_index<1>, std::move(socket), tls)
    {
    }

    executor_type get_executor() { return Tcp().get_executor(); }
    bool IsTls() const { return FStream.index() == 1; }
    // Null for a plain connection.
    TTls* Tls() { return std::get_if<1>(&FStream); }
    // The TCP stream underneath: deadlines, the socket.
    boost::beast::tcp_stream& Tcp() { return IsTls() ? std::get<1>(FStream).next_layer() : std::get<0>(FStream); }
    boost::asio::ip::tcp::socket& socket() { return Tcp().socket(); }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler)
    {
        if (auto* tls = Tls())
            return tls->async_read_some(buffers, std::forward<Handler>(handler));
        return std::get<0>(FStream).async_read_some(buffers, std::forward<Handler>(handler));
    }
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler)
    {
        if (auto* tls = Tls())
            return tls->async_write_some(buffers, std::forward<Handler>(handler));
        return std::get<0>(FStream).async_write_some(buffers, std::forward<Handler>(handler));
    }

    // WebSocket's ways to end the connection (found by argument lookup).
    friend void teardown(boost::beast::role_type role, TClientStream& stream, boost::system::error_code& ec)
    {
        using boost::beast::websocket::teardown;
        if (auto* tls = stream.Tls())
            return teardown(role, *tls, ec);
        teardown(role, stream.socket(), ec);
    }
    template <class Handler>
    friend void async_teardown(boost::beast::role_type role, TClientStream& stream, Handler&& handler)
    {
        using boost::beast::websocket::async_teardown;
        if (auto* tls = stream.Tls())
            return async_teardown(role, *tls, std::forward<Handler>(handler));
        async_teardown(role, stream.socket(), std::forward<Handler>(handler));
    }
    friend void beast_close_socket(TClientStream& stream) { stream.Tcp().close(); }

private:
    std::variant<boost::beast::tcp_stream, TTls> FStream;
};
