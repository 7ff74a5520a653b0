#pragma once
// multipart/form-data decoding in place: the parts are views into the body,
// so a large upload is never copied. Any byte sequence is safe to decode.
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

// Every part of body, in order. Throws EMultipartError when the boundary is
// missing, no part opens, or a part's header or data is not closed.
std::vector<TMultipartPart> qbDecodeMultipart(std::string_view contentType, std::string_view body);
