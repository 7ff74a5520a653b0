#pragma once
// The head of an answer that sends a file, built as every other answer's is,
// through Beast's header and serializer; nothing here touches a socket.
#include "ContentCoding.h"
#include "DocFiles.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <cstdint>
#include <string>
#include <string_view>

struct TFileAnswer {
    unsigned Version = 11;          // the request's HTTP version
    bool KeepAlive = true;          // the connection stays open after it
    bool NotModified = false;       // the client's copy is still good: 304, no body
    std::string_view ContentType;
    const TDocValidators* Validators = nullptr; // of what is sent; required
    TContentCoding Coding = TContentCoding::Identity;
    bool Varies = false;            // a compressed copy lies beside the file
    std::string_view CacheControl;  // empty: none
    std::uint64_t Size = 0;         // of what is sent
};

// Its header; the file follows it as the body, written apart.
using TFileAnswerHead = boost::beast::http::response<boost::beast::http::empty_body>;
TFileAnswerHead qbFileAnswerHead(const TFileAnswer& answer);

// The header as it goes on the wire, into out (its room is reused).
void qbHeadText(const TFileAnswerHead& head, std::string& out);
