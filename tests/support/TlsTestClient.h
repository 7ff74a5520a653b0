#pragma once
// TLS for tests on loopback: a self-signed certificate made with the
// openssl command, and a client whose every step ends within a limit.
#include "HttpTestClient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tls_test {
namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

// A self-signed certificate for name, made with the openssl command; the key
// readable by its owner only.
struct TCertificate {
    std::filesystem::path Cert, Key;
};
inline TCertificate MakeCertificate(const std::filesystem::path& folder, const std::string& name)
{
    const TCertificate made{folder / (name + ".crt"), folder / (name + ".key")};
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=" + name + " -keyout " + made.Key.string() + " -out " +
                                made.Cert.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::permissions(made.Key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return made;
}

// A TLS client on loopback whose every step ends within a limit.
class TTlsClient {
public:
    TTlsClient(std::uint16_t port, int minVersion = TLS1_2_VERSION, int maxVersion = TLS1_3_VERSION)
        : FPort(port)
    {
        SSL_CTX* ctx = FCtx.native_handle();
        // Low enough that the client offers what the server must refuse.
        SSL_CTX_set_security_level(ctx, 0);
        SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(ctx, minVersion);
        SSL_CTX_set_max_proto_version(ctx, maxVersion);
        static const unsigned char protocols[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
        SSL_CTX_set_alpn_protos(ctx, protocols, sizeof protocols);
        FStream.emplace(FIo, FCtx);
    }

    using TStream = beast::ssl_stream<beast::tcp_stream>;
    TStream& Stream() { return *FStream; }

    error_code Connect()
    {
        return Await([&](auto done) {
            beast::get_lowest_layer(*FStream).async_connect({net::ip::make_address("127.0.0.1"), FPort},
                                                            std::move(done));
        });
    }
    error_code Handshake(SSL_SESSION* resume = nullptr)
    {
        if (resume)
            SSL_set_session(FStream->native_handle(), resume);
        return Await([&](auto done) { FStream->async_handshake(ssl::stream_base::client, std::move(done)); });
    }
    // Connected and shaken hands.
    bool Open(SSL_SESSION* resume = nullptr) { return !Connect() && !Handshake(resume); }

    std::optional<http::response<http::string_body>> Request(const std::string& method, const std::string& target,
                                                              const std::string& body = {})
    {
        http::request<http::string_body> req{method == "POST" ? http::verb::post : http::verb::get, target, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(FPort));
        req.body() = body;
        if (method == "POST")
            req.prepare_payload();
        if (Await([&](auto done) { http::async_write(*FStream, req, std::move(done)); }))
            return std::nullopt;
        http::response<http::string_body> res;
        if (Await([&](auto done) { http::async_read(*FStream, FBuffer, res, std::move(done)); }))
            return std::nullopt;
        return res;
    }

    std::string Alpn()
    {
        const unsigned char* data = nullptr;
        unsigned size = 0;
        SSL_get0_alpn_selected(FStream->native_handle(), &data, &size);
        return {reinterpret_cast<const char*>(data), size};
    }
    std::string PeerName()
    {
        X509* cert = SSL_get1_peer_certificate(FStream->native_handle());
        if (!cert)
            return {};
        char name[256] = "";
        X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name);
        X509_free(cert);
        return name;
    }
    bool Resumed() { return SSL_session_reused(FStream->native_handle()) == 1; }
    // The session to resume with; the caller frees it.
    SSL_SESSION* Session() { return SSL_get1_session(FStream->native_handle()); }

    // Runs the operation start begins, within limit; a step that does not
    // end in time has its socket closed and answers timed_out.
    template <class Start>
    error_code Await(Start start, std::chrono::steady_clock::duration limit = 5s)
    {
        error_code result = net::error::timed_out;
        bool done = false;
        start([&](const error_code& ec, auto&&...) {
            result = ec;
            done = true;
        });
        FIo.restart();
        FIo.run_for(limit);
        if (!done) {
            beast::get_lowest_layer(*FStream).close();
            FIo.restart();
            FIo.run();
            return net::error::timed_out;
        }
        return result;
    }

private:
    std::uint16_t FPort;
    net::io_context FIo;
    ssl::context FCtx{ssl::context::tls_client};
    std::optional<TStream> FStream;
    beast::flat_buffer FBuffer;
};

} // namespace tls_test
