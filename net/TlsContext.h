#pragma once
// The listener's TLS settings, made from the certificate chain and key in
// PEM files: TLS 1.2 and 1.3 only, Mozilla's "intermediate" cipher profile,
// ALPN http/1.1, resumption by tickets and a bounded session cache, no
// renegotiation. Connections made with a context keep it alive by their own
// reference, so a new context may replace it at any time.
#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

// The context, or null with the reason in error. The key file must be
// readable by its owner only. warning tells of an expired certificate,
// which is served anyway.
std::shared_ptr<boost::asio::ssl::context> qbTlsContext(const std::string& certFile, const std::string& keyFile,
                                                        std::string& error, std::string& warning);
