#pragma once
// One client connection as the core thread sees it: the current request,
// the body buffer of an admitted POST and the answer slot. The listener
// fills it on its I/O side and hands it to the core thread; the two never
// touch it at the same time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "DocFiles.h"
#include "HttpFields.h"
#include <utility>
#include <vector>

enum class THttpGetFlag { hgSendDoc, hgWillSendMySelf, hg404, hg403, hg401, hgAcceptData };

// An answer of the core. The listener frames it: the length is the body's
// and the connection's fate its own, so Fields never holds Content-Length,
// Transfer-Encoding or Connection (nor Content-Type, which has its member).
struct THttpAnswer {
    unsigned Status = 200;   // 100 to 999; the reason phrase is the listener's
    std::string ContentType;
    THttpFields Fields;      // further fields, sent in this order
    std::string Body;
    bool Compressible = false; // the listener may compress it (qbCompressAnswer)
};

class THttpSession;

// Where an admitted body goes as it arrives, instead of the connection's
// buffer: a large upload is then never held whole. The listener calls Write
// on its I/O side, in order, while the core does not hold the connection;
// the core takes the result up when the body is complete. Dropping the sink
// before that (the client left, the body timed out) must leave nothing.
class THttpBodySink {
public:
    virtual ~THttpBodySink() = default;
    virtual void Write(std::string_view bytes) = 0;
};

class THttpConnection {
public:
    THttpConnection() = default;
    virtual ~THttpConnection() = default;
    THttpConnection(const THttpConnection&) = delete;
    THttpConnection& operator=(const THttpConnection&) = delete;

    // The current request.
    std::string Method;                    // "GET", "POST", ...
    std::string Path;                      // target up to the first '?', not URL-decoded
    std::string Params;                    // raw text after the first '?', empty if none
    std::string Version;                   // "HTTP/1.1"
    THttpFields RequestFields;             // in the order received; see qbHeaderValue
    std::int64_t RequestContentLength = 0; // 0 when absent
    std::string RequestContentType;
    // The file the request path names inside the document folder, looked up
    // once by the listener; whoever guards or sends files reads this.
    const TDocLookup& Document() const;

    const std::string& PeerAddr() const { return FPeerAddr; }
    std::uint16_t PeerPort() const { return FPeerPort; }
    // Requests received on this connection so far, the current one included.
    unsigned RequestCount() const { return FRequestCount; }

    // Body of an admitted POST. The listener grows it as the bytes arrive
    // (never sized from the announced length alone), sets FDataLen and puts
    // a zero byte after the body.
    std::vector<char> FPostedRawData;
    std::int64_t FDataLen = 0;
    // Set by the POST header's handler to take the body as it arrives; then
    // FPostedRawData stays empty and FDataLen counts what the sink took.
    // Dropped when the next request begins.
    std::unique_ptr<THttpBodySink> BodySink;

    // Answer the current request; sets flags to hgWillSendMySelf. A status
    // out of range or a field the listener frames throws
    // std::invalid_argument.
    void Answer(THttpGetFlag& flags, unsigned status, std::string contentType, std::string body,
                THttpFields fields = {});
    // The same where no flag is at hand (a complete POST body).
    void Answer(unsigned status, std::string contentType, std::string body, THttpFields fields = {});
    // The answer given may go compressed, as the client accepts.
    void AllowCompression() { FAnswer.Compressible = true; }
    // The listener's own small page for a status code (400, 401, 403, 404,
    // 500, 501).
    void AnswerPage(THttpGetFlag& flags, int statusCode);
    void AnswerPage(int statusCode);

    // What the core adds to the request's access log line ("app kind");
    // empty when there is nothing to add.
    std::string LogNote;

    bool Answered() const { return FAnswered; }
    // What was answered, for logs and tests.
    unsigned AnswerStatus() const { return FAnswer.Status; }
    const std::string& AnswerBody() const { return FAnswer.Body; }
    const THttpFields& AnswerFields() const { return FAnswer.Fields; }

private:
    friend class THttpSession;

    void ResetRequest();

    bool FAnswered = false;
    THttpAnswer FAnswer;
    std::shared_ptr<const TDocLookup> FDocument;
    std::string FPeerAddr;
    std::uint16_t FPeerPort = 0;
    unsigned FRequestCount = 0;
};

// "HTTP/1.1" for 11; null for a version without a name.
const char* HttpVersionText(unsigned version);
// Reason phrase and HTML page the listener uses for its own answers.
const char* HttpReasonPhrase(int statusCode);
std::string HttpStatusPage(int statusCode);
