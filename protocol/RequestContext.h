#pragma once
// What the GET entry, its message branches and the reply operations share
// while one request is handled.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "HttpConnection.h"
#include "ClientMessage.h"
#include "JsonUtil.h"
#include "PageBuilder.h"
#include "ServerContext.h"
#include "ServerMetrics.h"

class TForm;

struct TRequestContext;
using TMessageBranch = std::function<void(TRequestContext&)>;

// The handlers of the four client messages; an unset one answers nothing.
struct TMessageBranches {
    TMessageBranch Init, Heart, Event, Interaction;
};

struct TRequestContext {
    TRequestContext(TServerContext& server, THttpConnection& connection, THttpGetFlag& flags)
        : Server(server), Connection(connection), Flags(flags)
    {
    }

    TServerContext& Server;
    THttpConnection& Connection;
    THttpGetFlag& Flags;
    std::string PathText;
    std::string ParamText;
    std::int32_t ShuntValue = 0;
    TClientMessage Message;
    TForm* Form = nullptr;
    std::int64_t FormHandle = 0;  // Form's, to tell whether app code freed it
    TMessageReply Reply = TMessageReply::None;
    TEventKind EventKind = TEventKind::Control;

    // The client's address as apps see it (see TTrustedProxies).
    std::string ClientAddress() const { return Server.Proxies.ClientAddress(Connection.PeerAddr(), Connection.RequestFields); }
};
