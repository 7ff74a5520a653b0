#pragma once
// The head of an answer that sends a file. What depends on the file alone
// (type, validators, coding, caching, length) is written once, when the file
// is opened; each answer adds its status line and Connection line around it
// and writes the pieces as they are. Nothing here touches a socket.
#include "ContentCoding.h"
#include "DocFiles.h"

#include <boost/asio/buffer.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What is sent: the plain file or one of its copies.
struct TFileAnswer {
    std::string_view ContentType;
    const TDocValidators* Validators = nullptr; // of what is sent; required
    TContentCoding Coding = TContentCoding::Identity;
    bool Varies = false;            // a compressed copy lies beside the file
    std::string_view CacheControl;  // empty: none
    std::uint64_t Size = 0;         // of what is sent
};

// The fields of one representation of a file, each line ending in CRLF; a
// 304 leaves out the length, which comes last, and a part puts its own in
// its place. Only the plain file offers ranges.
struct TFileFields {
    std::string Text;
    std::size_t LengthAt = 0; // where the Content-Length line begins
};
void qbFileFields(const TFileAnswer& answer, TFileFields& out);

enum class TFileStatus {
    Whole,       // 200
    Part,        // 206: one range of the plain file
    NotModified, // 304: the client's copy is still good, no body
};

// The Content-Range and Content-Length lines of a part (length > 0) of a
// file of size bytes.
std::string qbPartFields(std::uint64_t first, std::uint64_t length, std::uint64_t size);

// One answer's head, in order: version, status, fields, the part's fields,
// Connection and the empty line. The pieces point into fields, partFields
// and constant text. version is the request's (one without a name is
// answered as 1.1), keepAlive whether the connection stays open after it;
// partFields (from qbPartFields) only for a part.
using TFileHead = std::array<boost::asio::const_buffer, 5>;
TFileHead qbFileHead(unsigned version, bool keepAlive, TFileStatus status, const TFileFields& fields,
                     std::string_view partFields = {});
