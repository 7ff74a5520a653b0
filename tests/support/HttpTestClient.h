#pragma once
// A blocking loopback HTTP client with socket timeouts.
#include <boost/beast/http/fields.hpp>

#include <cstdint>
#include <optional>
#include <string>

struct TResponse {
    std::string StatusLine;    // "HTTP/1.1 200 OK"
    int Status = 0;
    boost::beast::http::fields Headers;
    std::string Body;
    bool KeepAlive = false;

    std::string Header(const std::string& name) const;
};

class TTestClient {
public:
    static constexpr int kTimeoutSec = 5;

    // address: an IPv4 loopback address.
    explicit TTestClient(std::uint16_t port, const char* address = "127.0.0.1");
    ~TTestClient();
    TTestClient(const TTestClient&) = delete;
    TTestClient& operator=(const TTestClient&) = delete;

    bool Connected() const { return FFd >= 0; }
    std::uint16_t LocalPort() const;
    bool Send(const std::string& data);
    // One response; nullopt when the connection ended or timed out first.
    std::optional<TResponse> Read(bool headRequest = false);
    // True when the server closed the connection (within the timeout) without
    // sending anything more.
    bool ClosedByPeer();
    // True when the server has neither sent anything nor closed, looked at
    // without waiting.
    bool Quiet();
    void Close();

private:
    int FFd = -1;
    std::string FPending;
};

// True when nothing accepts connections on address:port.
bool ConnectionRefused(std::uint16_t port, const char* address = "127.0.0.1");

std::string GetRequest(const std::string& target, const std::string& extraHeaders = "");
