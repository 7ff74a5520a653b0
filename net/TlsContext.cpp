/*
 * Builds a server TLS context with OpenSSL through Boost.Asio, in a fixed order. It checks the key
 * file's mode, loads the chain, loads the key and matches it, sets the protocol, cipher and
 * session options, and finally checks expiry. Each failure returns null at once with one message,
 * and an expired certificate only sets a warning.
 */
#include "TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace ssl = boost::asio::ssl;

namespace {

// Mozilla's "intermediate" profile for TLS 1.2; TLS 1.3 keeps OpenSSL's own
// suites, which are all of that profile.
constexpr char kCiphers[] = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                            "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                            "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
                            "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";
// Key exchange groups offered, in order of preference.
constexpr char kGroups[] = "X25519:prime256v1:secp384r1";
constexpr char kSessionContext[] = "quibo";
// Sessions kept for resumption without a ticket.
constexpr long kSessionCache = 10000;

// HTTP/1.1 is all we speak: chosen when offered; a client that offers only
// other protocols goes on without ALPN and is answered in HTTP/1.1.
int SelectProtocol(SSL*, const unsigned char** out, unsigned char* outLen, const unsigned char* in, unsigned inLen,
                   void*)
{
    // The server's list in the length-prefixed form SSL_select_next_proto takes.
    static const unsigned char http11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    unsigned char* chosen = nullptr;
    // NOACK lets the handshake go on without ALPN instead of failing it.
    if (SSL_select_next_proto(&chosen, outLen, http11, sizeof http11, in, inLen) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

std::string KeyFileProblem(const std::string& keyFile)
{
    struct stat st {};
    if (::stat(keyFile.c_str(), &st) != 0)
        return {}; // loading it says why
    // Any group or other permission bit counts. For example, mode 0640 is reported as "0640".
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return "keyfile " + keyFile + " may be read by others (mode " + mode +
           "); make it readable by its owner only (chmod 600)";
}

std::string ExpiryWarning(SSL_CTX* ctx, const std::string& certFile)
{
    X509* cert = SSL_CTX_get0_certificate(ctx);
    if (!cert)
        return {};
    const ASN1_TIME* notAfter = X509_get0_notAfter(cert);
    // A positive result means notAfter is still ahead, so there is nothing to warn about.
    if (X509_cmp_current_time(notAfter) > 0)
        return {};
    std::tm tm{};
    // Stays "?" when the time cannot be converted.
    char when[32] = "?";
    if (ASN1_TIME_to_tm(notAfter, &tm) == 1)
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return "the certificate in " + certFile + " expired on " + when;
}

} // namespace

std::shared_ptr<ssl::context> qbTlsContext(const std::string& certFile, const std::string& keyFile, std::string& error,
                                           std::string& warning)
{
    if (certFile.empty() || keyFile.empty()) {
        error = "TLS needs both certfile and keyfile";
        return nullptr;
    }
    // Checked before anything is loaded, so a key others can read is refused even when it is
    // valid.
    if (error = KeyFileProblem(keyFile); !error.empty())
        return nullptr;
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* ctx = context->native_handle();
    boost::system::error_code ec;
    context->use_certificate_chain_file(certFile, ec);
    if (ec) {
        error = "certfile " + certFile + ": " + ec.message();
        return nullptr;
    }
    context->use_private_key_file(keyFile, ssl::context::pem, ec);
    // A mismatch shows either as a load error with that reason or as a failed check after a clean
    // load. It is tested before the generic key error so it gets its own message.
    const bool mismatch = ec ? ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH
                             : SSL_CTX_check_private_key(ctx) != 1;
    if (mismatch) {
        error = "keyfile " + keyFile + " is not the key of the certificate in " + certFile;
        return nullptr;
    }
    if (ec) {
        error = "keyfile " + keyFile + ": " + ec.message();
        return nullptr;
    }
    // Sets the floor at TLS 1.2 and leaves the ceiling open, so TLS 1.3 stays on.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    if (SSL_CTX_set_cipher_list(ctx, kCiphers) != 1 || SSL_CTX_set1_groups_list(ctx, kGroups) != 1) {
        error = "the TLS library refuses the cipher profile";
        return nullptr;
    }
    // Needed so the DHE suites in the list have parameters.
    SSL_CTX_set_dh_auto(ctx, 1);
    SSL_CTX_set_alpn_select_cb(ctx, SelectProtocol, nullptr);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    // Server-side session IDs are tied to this context ID, so sessions resume only within it.
    SSL_CTX_set_session_id_context(ctx, reinterpret_cast<const unsigned char*>(kSessionContext),
                                   sizeof kSessionContext - 1);
    SSL_CTX_sess_set_cache_size(ctx, kSessionCache);
    // Set only once the context is complete; the expired certificate stays loaded and in use.
    warning = ExpiryWarning(ctx, certFile);
    return context;
}
