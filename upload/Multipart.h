#pragma once
// multipart/form-data decoding, as a stream (a body read piece by piece, an
// upload written to disk as it comes) or in place over a whole body, whose
// parts are then views into it. Any byte sequence is safe to decode.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A body that is not well-formed multipart.
class EMultipartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TMultipartPart {
    std::string Name;          // "name" of Content-Disposition, as text
    std::string FileName;      // "filename" of Content-Disposition, as text; empty if none
    std::string ContentType;   // the part's Content-Type, empty if none
    std::string_view Data;     // the part's bytes inside the decoded body
};

// The "boundary" parameter of a Content-Type value; empty when there is none.
std::string qbMultipartBoundary(std::string_view contentType);

// A part header longer than this is refused: a stream keeps no more of a
// part than its header.
constexpr std::size_t kMaxPartHeader = 64 * 1024;

// Decodes a body fed in pieces of any size; the result is the same however
// the body is cut. Only a part's header and a tail shorter than the
// delimiter are kept between pieces. Errors are thrown as EMultipartError,
// at the first piece that shows them, or at Finish for a body that ends
// early; once the closing delimiter is read, the rest is ignored.
class TMultipartReader {
public:
    // A part's header was read (Data is empty); offset is where its data
    // begins in the body.
    std::function<void(const TMultipartPart& part, std::uint64_t offset)> OnPart;
    // The current part's next bytes.
    std::function<void(std::string_view bytes)> OnData;
    // The current part ended at offset (its delimiter's first byte).
    std::function<void(std::uint64_t offset)> OnPartEnd;

    // Throws when the content type names no boundary.
    explicit TMultipartReader(std::string_view contentType);
    void Feed(std::string_view bytes);
    // The body ended here.
    void Finish();

private:
    enum class TState { Opening, Preamble, AfterDelimiter, Padding, LineEnd, HeaderStart, Header, Data, Done };
    void Run(std::string_view in, bool last);

    std::string FDelimiter;  // CR LF "--" boundary
    TState FState = TState::Opening;
    std::string FHold;           // bytes that need more input to be decided
    std::uint64_t FOffset = 0;   // of FHold's first byte in the body
    std::size_t FHeaderSeen = 0; // header bytes searched for its end already
};

// Every part of body, in order. Throws EMultipartError when the boundary is
// missing, no part opens, or a part's header or data is not closed.
std::vector<TMultipartPart> qbDecodeMultipart(std::string_view contentType, std::string_view body);
