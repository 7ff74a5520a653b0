/*
 * Implements the blocking test client. Each TTestClient owns one connected socket with send and
 * receive timeouts. Read feeds received bytes into a Beast response parser until one response is
 * complete. Bytes past that response stay in FPending for the next Read, so back-to-back responses
 * on one connection are split correctly. ClosedByPeer and Quiet give false while such bytes are
 * waiting.
 */
#include "HttpTestClient.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace http = boost::beast::http;

namespace {

int ConnectLoopback(std::uint16_t port, const char* address)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // With these timeouts a stalled server makes send or recv fail after kTimeoutSec seconds, so
    // callers get false or nullopt instead of hanging.
    timeval tv{TTestClient::kTimeoutSec, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &addr.sin_addr) != 1) {
        ::close(fd);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string TResponse::Header(const std::string& name) const
{
    // Beast fields match names case-insensitively; a header that is absent gives an empty string.
    auto it = Headers.find(name);
    return it == Headers.end() ? std::string() : std::string(it->value());
}

TTestClient::TTestClient(std::uint16_t port, const char* address) : FFd(ConnectLoopback(port, address)) {}

TTestClient::~TTestClient()
{
    Close();
}

void TTestClient::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

std::uint16_t TTestClient::LocalPort() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (FFd < 0 || ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

bool TTestClient::Send(const std::string& data)
{
    std::size_t done = 0;
    while (FFd >= 0 && done < data.size()) {
        ssize_t n = ::send(FFd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return FFd >= 0;
}

std::optional<TResponse> TTestClient::Read(bool headRequest)
{
    http::response_parser<http::string_body> parser;
    // Eager parsing goes on into the body in the same put call. Skip handles HEAD answers, whose
    // Content-Length promises a body that never comes.
    parser.eager(true);
    parser.skip(headRequest);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::system::error_code ec;
    for (;;) {
        if (!FPending.empty()) {
            std::size_t used = parser.put(boost::asio::buffer(FPending), ec);
            FPending.erase(0, used);
            if (ec && ec != http::error::need_more)
                return std::nullopt;
            if (parser.is_done())
                break;
            // If bytes were used and no error came, the rest of FPending may hold more of the
            // message, so it is parsed again first. On need_more, or when nothing was used, the
            // socket must supply more.
            if (!ec && used > 0)
                continue;
        }
        char buf[65536];
        ssize_t n = FFd < 0 ? -1 : ::recv(FFd, buf, sizeof buf, 0);
        // Zero means the peer closed. A response delimited only by connection end is completed by
        // put_eof; with no bytes parsed, or an incomplete message, there is no response.
        if (n == 0) {
            if (!parser.got_some())
                return std::nullopt;
            parser.put_eof(ec);
            if (!ec && parser.is_done())
                break;
            return std::nullopt;
        }
        if (n < 0)
            return std::nullopt;
        FPending.append(buf, std::size_t(n));
    }
    TResponse res;
    auto& msg = parser.get();
    res.Status = int(msg.result_int());
    res.StatusLine = "HTTP/" + std::to_string(msg.version() / 10) + "." + std::to_string(msg.version() % 10) + " " +
                     std::to_string(res.Status) + " " + std::string(msg.reason());
    for (const auto& f : msg)
        res.Headers.insert(f.name_string(), f.value());
    res.Body = msg.body();
    res.KeepAlive = msg.keep_alive();
    return res;
}

bool TTestClient::ClosedByPeer()
{
    if (!FPending.empty() || FFd < 0)
        return false;
    char c;
    ssize_t n = ::recv(FFd, &c, 1, 0);
    // A reset counts as a close. A timeout or a received byte does not.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

bool TTestClient::Quiet()
{
    if (!FPending.empty() || FFd < 0)
        return false;
    char c;
    // MSG_PEEK leaves any byte unread, and MSG_DONTWAIT turns "nothing yet" into EAGAIN instead of
    // a wait.
    return ::recv(FFd, &c, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

bool ConnectionRefused(std::uint16_t port, const char* address)
{
    int fd = ConnectLoopback(port, address);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return true;
}

std::string GetRequest(const std::string& target, const std::string& extraHeaders)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

