#pragma once
// One client connection on the I/O side: reads a request, meets the core at
// its stages, writes the answer, keeps the connection alive or lingers and
// closes it. The listener's registry keeps it alive; the core thread only
// ever holds it through a weak pointer, so nothing outlives the sockets'
// loop.
#include "ActiveSettings.h"
#include "ChannelLink.h"
#include "ClientStream.h"
#include "FileAnswer.h"
#include "GuardedStep.h"
#include "HttpCoreBridge.h"
#include "ListenerState.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class THttpSession : public std::enable_shared_from_this<THttpSession> {
public:
    // tls: the context of a connection that speaks TLS; null for plain.
    THttpSession(std::shared_ptr<THttpServer::TImpl> impl, std::shared_ptr<const TActiveSettings> settings,
                 boost::asio::ip::tcp::socket socket, const boost::asio::ip::tcp::endpoint& peer,
                 boost::asio::ssl::context* tls);

    void Begin();
    void Close();
    // Core thread: the core's handler for the stage. The I/O side does not
    // touch the connection object until the stage is settled.
    void RunOnCore(THttpStage stage, THttpGetFlag flag);
    // I/O side: acts on what the handler answered or left.
    void Settle(THttpStage stage, THttpGetFlag flag, bool failed);
    // The same from another thread: queued on the connection's loop.
    void PostSettle(THttpStage stage, THttpGetFlag flag, bool failed);
    void Fail(const char* what);

private:
    using error_code = boost::system::error_code;
    class TPollHold;

    // A completion handler of this connection (qbGuardedStep).
    template <class F>
    auto Step(F f);

    void Handshake();
    void WaitRequest();
    void ReadHeader();
    void ParseHeader();
    void OnHeader(const error_code& ec);
    void Dispatch();
    void ToCore(THttpStage stage, THttpGetFlag flag);
    void AdmitBody();
    void ReadBody();
    void ReadBodySome();
    void StreamBodySome();
    // Hands bytes to the body's sink; false (and the sink dropped) when it
    // failed.
    bool SinkWrite(std::string_view bytes);
    bool ChargeBody(std::size_t size);
    void ReleaseBody();
    // The request path's file, from the open files or looked up.
    void LookUp();
    void SendDocument(bool headOnly);
    bool CountAgainstClient();
    void SendAnswer(bool headOnly, bool close);
    void SendPage(int statusCode, bool headOnly, bool close);
    // A plain request on the port that only sends clients to HTTPS.
    void RedirectToHttps();
    template <class Response>
    void Write(std::shared_ptr<Response> res, bool close);
    void WriteHeaderAndFile(bool close);
    void SendFileSome(bool close);
    void AwaitWritable(bool close);
    void CopyFileSome(bool close);
    void Cork(bool on);
    void FileDone(bool close);
    void AfterWrite(const error_code& ec, bool close);
    void Linger();
    void LingerSome();
    // The push channel's address.
    void ChannelRequest();
    void OpenChannel(THttpGetFlag& flag);
    void SettleChannel(THttpGetFlag flag);
    void HandOver(const std::shared_ptr<TChannelTransport>& channel);
    void Hold(std::shared_ptr<TPollHold> poll);
    void HoldRead();
    // Answers the held poll: 200 with text, or 204 without.
    void PollAnswer(unsigned status, std::string text);
    void EndPoll();

    // Keeps the listener's state alive while handlers of this connection
    // are still queued on a loop that outlives the listener object.
    std::shared_ptr<THttpServer::TImpl> ImplRef;
    THttpServer::TImpl& Impl;
    std::shared_ptr<const TActiveSettings> Settings;
    boost::asio::any_io_executor IoExec;
    TClientStream Stream;
    boost::asio::steady_timer SendTimer; // silence allowed while a file waits for the socket
    boost::asio::ip::tcp::endpoint Peer;
    std::string PeerKey;
    std::string CountedKey; // whom the per-peer bounds count this connection against
    boost::beast::flat_buffer Buffer;
    // buffer_body only so that a header announcing a body parses; bodies are
    // never read through the parser.
    std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> Parser;
    std::unique_ptr<THttpConnection> Conn;
    unsigned HttpVersion = 11;
    bool KeepAlive = false;
    bool ExpectContinue = false;
    bool Closed = false;
    bool Counted = false; // among CountedKey's open connections
    bool Upgrade = false; // the request asks for a WebSocket
    // The channel of the request at the core, until the request settles;
    // then the long-poll held, if any.
    std::shared_ptr<TChannelTransport> ChannelPending;
    std::shared_ptr<TPollHold> Poll;
    bool HoldReading = false;  // a read watches for the client leaving
    bool AnswerWaiting = false; // the poll's answer waits for that read to end
    std::int64_t BodyGot = 0;
    std::uint64_t BodyCharged = 0; // this body's share of Impl.Bodies
    // The current request's file, held until its answer is written, and
    // while it is sent: the representation, its head and what is left of it.
    std::shared_ptr<const TOpenDocument> Doc;
    const TOpenFile* Sending = nullptr;
    TFileHead FileHead;
    std::string PartFields; // of a part being sent
    off_t FileOffset = 0;
    std::uint64_t FileLeft = 0;
    bool UseSendfile = true;
    bool Corked = false; // the head and file go out in full segments until the file is done
    bool AwaitingSocket = false;
    std::array<char, 16384> Scratch{};
    std::size_t Lingered = 0;
    // The answer under way, for OnAnswered.
    bool AnswerOpen = false;
    unsigned AnswerStatus = 0;
    std::uint64_t AnswerBytes = 0;
    std::chrono::steady_clock::time_point RequestTime;
    // However slowly the client takes it, the answer ends by then.
    std::chrono::steady_clock::time_point AnswerDeadline;
    void BeginAnswer(unsigned status, std::uint64_t bytes);
    void EndAnswer();
    // When the client's silence ends the transfer: the transfer time from
    // now, never past the answer's deadline.
    std::chrono::steady_clock::time_point TransferExpiry() const;
};

template <class F>
auto THttpSession::Step(F f)
{
    return qbGuardedStep(shared_from_this(), std::move(f));
}
