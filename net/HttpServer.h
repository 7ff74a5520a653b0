#pragma once
// The HTTP listener. Every handler runs on the core thread of the executor
// given at creation, which must outlive the listener. Whoever builds it says
// where the sockets run: on the loop that runs the core thread (headless),
// and handlers are called as requests complete; or on the listener's own
// thread, which hands requests to the core in batches. Start, Stop and the
// settings belong to the core thread.
#include "HttpConnection.h"
#include "HttpListenerSettings.h"
#include "PushChannel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TExecutor;
class THttpSession;
namespace boost::asio {
class io_context;
}

class THttpServer {
public:
    using TDocumentHandler = std::function<void(THttpConnection& client, THttpGetFlag& flags)>;
    using TPostedDataHandler = std::function<void(THttpConnection& client)>;
    using TClientFactory = std::function<std::unique_ptr<THttpConnection>()>;
    using TDocumentFilter = std::function<bool(std::string_view relativePath)>;
    using TPathFilter = std::function<bool(std::string_view path)>;
    using TClientOf = std::function<std::string(const std::string& peer, const THttpFields& fields)>;
    using TChannelHandler =
        std::function<void(THttpConnection& client, THttpGetFlag& flags, const std::shared_ptr<TPushChannel>& channel)>;
    // The path a request path stands for, and the Cache-Control that the
    // file answers for it carry.
    struct TDocumentAlias {
        std::string Path;
        std::string CacheControl;
    };
    using TDocumentAliasMap = std::function<std::optional<TDocumentAlias>(std::string_view path)>;

    // One request once its answer went out (or the connection ended while
    // it did). The connection's fields are those of the request.
    struct TAnswered {
        const THttpConnection& Client;
        unsigned Status = 0;
        std::uint64_t BytesSent = 0;     // header and body as written
        std::chrono::steady_clock::duration Took{};  // from the complete header
        std::string_view Referer, UserAgent;
    };
    using TAnsweredHandler = std::function<void(const TAnswered&)>;

    // Sockets on a thread of the listener's own.
    explicit THttpServer(TExecutor& core);
    // Sockets on coreLoop, the loop that runs core's tasks.
    THttpServer(TExecutor& core, boost::asio::io_context& coreLoop);
    // Closes the listening socket and every client connection; every
    // channel's OnClosed runs before it returns.
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Where to listen, which files to send, the bounds on each client;
    // each Start takes the values they hold at that moment.
    THttpListenerSettings Settings;
    // Which found files the listener sends by itself (GET left to it, HEAD),
    // by their path below DocDir; others get 404. Empty sends every file.
    // Called on the I/O side, so it must only read.
    TDocumentFilter DocumentFilter;
    // HEAD requests whose path (not URL-decoded) this accepts reach
    // OnGetDocument as a GET would, with Method "HEAD", and get the answer's
    // header alone; every other HEAD the listener answers by itself. Called
    // on the I/O side, so it must only read.
    TPathFilter HeadToCore;
    // Request paths (not URL-decoded) that name the file of another path,
    // e.g. resources whose address changes with their content, which
    // browsers may then keep without asking again. Both the lookup and
    // OnGetDocument see the file of the path given here. Called on the I/O
    // thread, so it must only read.
    TDocumentAliasMap DocumentAlias;
    // Request paths (not URL-decoded) that never name a file, such as
    // messages written into the path: the listener looks nothing up for
    // them, and the connection's Document() is NotFound (Forbidden for a
    // path no file could have). Called on the I/O side, so it must only read.
    TPathFilter NamesNoFile;
    // Request paths (not URL-decoded) whose found file OnGetDocument would
    // leave to the listener: a GET or HEAD of a file it sends goes out at
    // once, without reaching the core. Called on the I/O side, so it must
    // only read.
    TPathFilter FileWithoutCore;
    // Who the client of a request is, by its peer address and its fields:
    // behind a trusted proxy, the client the proxy names. The per-peer
    // bounds count each connection and body against it (a connection that
    // has not yet sent a request against its peer). Called on the I/O side,
    // so it must only read; empty: the peer.
    TClientOf ClientOf;
    // Makes the per-connection object (THttpConnection when empty). Called on
    // the listener's I/O side, so it must only construct.
    TClientFactory ClientClass;
    // Called on the I/O side for every answered request (headless, that is
    // the core thread); it must be quick and safe from either thread.
    TAnsweredHandler OnAnswered;

    // GET: flags preset hgSendDoc, or hg403 when the path leads outside
    // DocDir. Left unanswered, the listener acts on the flag: hgSendDoc sends
    // the file (404 if none), hg404/hg403/hg401 send those pages. A file with
    // a fresh compressed copy beside it (name plus ".br" or ".gz") is sent as
    // that copy to clients that accept its coding.
    TDocumentHandler OnGetDocument;
    // POST header, before any body byte is read: flags preset hg404 (hg403
    // outside DocDir). hgAcceptData makes the listener read the body (503
    // when the pending bound is reached); any other unanswered flag sends
    // its page and closes the connection. A POST without a length gets 411.
    // A handler that admits the body may give the connection a BodySink,
    // which then takes the body piece by piece on the I/O side.
    TDocumentHandler OnPostDocument;
    // The admitted body is complete in FPostedRawData (or its sink took it);
    // answer through the connection. Left unanswered, the connection is
    // closed.
    TPostedDataHandler OnPostedData;

    // Request paths (not URL-decoded) of the pages' push channels. A GET
    // there reaches OnChannel instead of OnGetDocument: with an upgrade to a
    // WebSocket, or plain as a long-poll. Called on the I/O side, so it must
    // only read.
    TPathFilter ChannelPath;
    // A channel asked for, before it opens. The listener has already checked
    // the Origin (a WebSocket must carry one naming the request's Host or an
    // allowed origin, a long-poll may carry none; others get 403 and never
    // come here) and the per-peer bound. flags preset hgAcceptData: left so
    // and unanswered, the channel opens (the upgrade is answered, or the
    // request is held until the channel's first Send, a Close or
    // Settings.PollHoldSec, then answered 204); keep channel to use it. A
    // handler refuses by answering through the connection or setting hg404,
    // hg403 or hg401; a refused channel is closed at once.
    TChannelHandler OnChannel;

    // 0 when listening, -1 when it cannot listen (see LastError()).
    // Start while listening moves the listener to the current settings.
    int Start();
    // Stops listening; connections already open are served on.
    void Stop();

    // With TLS on: the certificate and key are read again from their files
    // (SIGHUP after a renewal); new handshakes use them, open connections
    // keep theirs. A pair that cannot serve is refused (the reason comes
    // back) and the one in use stays.
    std::string ReloadCertificate();

    bool Listening() const;
    std::uint16_t RedirectPort() const; // the plain port that redirects to HTTPS; 0 when none
    std::uint16_t LocalPort() const;   // the bound port; 0 when not listening
    const std::string& LastError() const { return FLastError; }
    std::uint64_t RequestCount() const; // requests received since creation
    std::size_t ClientCount() const;    // connections open now, channels among them
    std::size_t ChannelCount() const;   // push channels open now (WebSockets and held long-polls)

private:
    friend class THttpSession;
    friend class TChannelTransport;
    friend class TChannelLink;
    friend class TWsChannel;
    struct TImpl;
    THttpServer(TExecutor& core, boost::asio::io_context* coreLoop);
    std::shared_ptr<TImpl> FImpl;
    std::string FLastError;
    std::pair<std::string, std::string> FTlsFiles; // of the Start that listens with TLS
};
