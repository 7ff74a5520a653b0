#pragma once
// What the wiring tells the listener: where to listen, which files it sends
// and the bounds on what one client can make it hold. A plain struct, filled
// by whoever reads the configuration; each Start of the listener checks it
// and takes the values it holds at that moment.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct THttpListenerSettings {
    std::uint16_t Port = 80;        // 0 picks a free port
    std::string Addr = "0.0.0.0";   // an IPv4 or IPv6 address; Start refuses any other text
    std::string DocDir;              // the document folder; empty serves no files
    // Folders that serve the paths under one first segment in place of
    // DocDir's folder of that name: {"dist", "/opt/quibo/lib/quibo/dist"}.
    std::vector<std::pair<std::string, std::string>> DocMounts;
    std::string DefaultDoc = "index.htm";
    int ListenBacklog = 15;
    int KeepAliveTimeSec = 10;       // idle time allowed between requests
    int KeepAliveTimeXferSec = 300;  // silence allowed while a transfer is under way
    unsigned MaxRequestsKeepAlive = 100;
    // Bounds on what one client can make the listener hold.
    int HeaderTimeSec = 20;             // a whole request header, from its first byte
    int BodyTimeSec = 300;              // a whole admitted body
    // Bytes held by POST bodies still arriving, over all connections and
    // from one peer address. A body is charged as its bytes arrive (plus one
    // read's room), so an announced body costs nothing until it comes; one
    // that would go beyond is answered 503 and closed. 0: no bound.
    std::uint64_t MaxPendingBodyBytes = std::uint64_t(256) << 20;
    std::uint64_t MaxBodyBytesPerPeer = std::uint64_t(64) << 20;
    // Open connections from one peer address; more are closed at once. 0: no bound.
    unsigned MaxClientsPerPeer = 256;
    // The least average rate, in bytes per second, at which a client must
    // take an answer after the first KeepAliveTimeXferSec: an answer of n
    // bytes ends by then plus n / rate seconds, however it trickles. 0: none.
    std::uint64_t MinSendRateBytes = 1024;
    // The push channel. Origins besides the request's own host whose pages
    // may open one ("https://app.example.com", or "app.example.com:8443"
    // for any scheme).
    std::vector<std::string> AllowOrigins;
    int ChannelPingSec = 25;  // an idle channel is pinged after this, and closed after as long again without a word
    int PollHoldSec = 25;     // a long-poll is held this long, then answered 204
    // What a page may send up its channel: one message of at most this
    // many bytes (more: closed with 1009), and this many frames in a window
    // (more: closed with 1008).
    std::size_t ChannelMessageMax = 4096;
    unsigned ChannelWindowFrames = 100;
    int ChannelWindowSec = 10;
    // HTTPS: with both files set the port speaks TLS only (see
    // qbTlsContext); RedirectPort, when set, is a plain port that only
    // redirects to it (0 picks a free port).
    std::string CertFile;            // the certificate chain, PEM
    std::string KeyFile;             // its key, PEM, readable by its owner only
    std::optional<std::uint16_t> RedirectPort;
    int HandshakeTimeSec = 10;       // a whole TLS handshake, from the connection
    std::uint32_t HstsMaxAge = 31536000; // Strict-Transport-Security over TLS; 0: none
    // Origins besides the pages' own that may frame them
    // ("https://portal.example.com").
    std::vector<std::string> FrameAncestors;
};
