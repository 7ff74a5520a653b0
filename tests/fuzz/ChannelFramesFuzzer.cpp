// What a page sends up its push channel, fed from memory to the channel's
// own reading (TFrameDrain over Beast's WebSocket) with its caps: whatever
// the bytes, reading ends (the bytes run out, the stream fails or it
// floods), and no more of a message than the cap is ever taken in.
// Input: a byte choosing the message cap, one the frame bound, one the
// size of each read from the socket; then the bytes as they come.
#include "ChannelFrames.h"
#include "FuzzCheck.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    TFrameLimits limits;
    limits.MessageMax = 1 + std::size_t(data[0]) * 32;
    limits.WindowFrames = 1 + data[1];
    const std::size_t readSize = 1 + data[2] % 64;
    const std::string_view bytes = qbFuzzText(data + 3, size - 3);

    net::io_context io;
    websocket::stream<beast::test::stream, false> ws(io);
    beast::test::stream page(io); // takes what the server writes
    ws.next_layer().connect(page);
    websocket::request_type upgrade;
    upgrade.method(beast::http::verb::get);
    upgrade.target("/_quibo/live");
    upgrade.version(11);
    upgrade.set(beast::http::field::host, "127.0.0.1");
    upgrade.set(beast::http::field::upgrade, "websocket");
    upgrade.set(beast::http::field::connection, "upgrade");
    upgrade.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    upgrade.set(beast::http::field::sec_websocket_version, "13");
    boost::system::error_code ec;
    ws.accept(upgrade, ec);
    FUZZ_CHECK(!ec);

    ws.next_layer().read_size(readSize);
    ws.next_layer().append(beast::string_view(bytes.data(), bytes.size()));
    ws.next_layer().close_remote();

    int ended = 0, floods = 0;
    TFrameDrain<decltype(ws)> drain(ws, limits, [&] { ++floods; });
    std::array<char, 4096> discard{};
    drain.Start(std::make_shared<int>(0), net::buffer(discard), [&](const boost::system::error_code& e) {
        FUZZ_CHECK(e);
        ++ended;
    });
    io.run();
    FUZZ_CHECK(ended <= 1 && floods <= 1 && ended + floods >= 1);
    FUZZ_CHECK(floods == 0 || drain.Flooded());
    FUZZ_CHECK(drain.MessageBytes() <= limits.MessageMax);
    return 0;
}
