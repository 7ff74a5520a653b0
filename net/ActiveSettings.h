#pragma once
// What one Start of the listener took: the settings as checked and made
// ready for the I/O side, which keeps them for every connection accepted
// meanwhile (a later Start does not change a connection's).
#include "BodyBudget.h"
#include "ChannelFrames.h"
#include "DocFiles.h"
#include "HttpServer.h"
#include "OpenFiles.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TActiveSettings {
    std::filesystem::path Root;
    std::vector<TDocMount> Mounts;
    std::string DefaultDoc;
    std::chrono::seconds Idle{10};
    std::chrono::seconds Xfer{300};
    std::chrono::seconds HeaderTime{20};
    std::chrono::seconds BodyTime{300};
    unsigned MaxRequests = 100;
    TBodyLimits BodyLimits;
    unsigned MaxPerPeer = 0;
    std::uint64_t MinSendRate = 0;
    THttpServer::TClientFactory Factory;
    THttpServer::TDocumentFilter Filter;
    THttpServer::TPathFilter HeadToCore;
    THttpServer::TDocumentAliasMap Alias;
    THttpServer::TPathFilter NamesNoFile;
    THttpServer::TPathFilter WithoutCore;
    THttpServer::TClientOf ClientOf;
    // The files sent lately; I/O side only.
    std::shared_ptr<TOpenFiles> Files = std::make_shared<TOpenFiles>();
    THttpServer::TAnsweredHandler Answered;
    // The push channel.
    THttpServer::TPathFilter ChannelPath;
    std::vector<std::string> AllowOrigins;
    std::chrono::seconds Ping{25};
    std::chrono::seconds PollHold{25};
    TFrameLimits Frames;
    // HTTPS: connections speak TLS after a handshake of at most
    // HandshakeTime; or, with HttpsPort, the listener only redirects there.
    bool Tls = false;
    std::chrono::seconds HandshakeTime{10};
    std::optional<std::uint16_t> HttpsPort;
    // On every answer (qbSafeFields), as fields and as head lines.
    THttpFields SafeFields;
    std::string SafeFieldsText;
};

// The time a client has to take an answer or a message of bytes: the
// transfer time, and as long again as the least rate allows for its size.
std::chrono::steady_clock::duration qbTransferAllowance(const TActiveSettings& settings, std::uint64_t bytes);

// Sets the fields every answer carries, in both forms.
void qbTakeSafeFields(TActiveSettings& settings, THttpFields fields);

// Where and how to listen, and what the I/O side keeps.
struct TListenPlan {
    boost::asio::ip::tcp::endpoint Endpoint;
    int Backlog = 15;
    std::shared_ptr<TActiveSettings> Settings;
    // With TLS on: the context of its certificate, and the plain port that
    // redirects to it, if any (its HttpsPort is set once this one listens).
    std::shared_ptr<boost::asio::ssl::context> Tls;
    std::shared_ptr<TListenPlan> Redirect;
};

// The server's settings as a plan; empty with the reason in error when they
// cannot be listened with (a TLS key or certificate among them). warning
// tells what is served anyway (an expired certificate).
std::optional<TListenPlan> qbListenPlan(const THttpServer& server, std::string& error, std::string& warning);
