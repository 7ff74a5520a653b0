// A multipart/form-data post. Input: the Content-Type value on the first
// line, the body after it.
#include "FuzzCheck.h"
#include "Multipart.h"

namespace {

// The parts written out again with the same boundary, as a browser would.
std::string Encode(const std::vector<TMultipartPart>& parts, const std::string& boundary)
{
    std::string body;
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\n";
        if (!part.Name.empty() || !part.FileName.empty())
            body += "Content-Disposition: form-data; name=\"" + part.Name + "\"" +
                    (part.FileName.empty() ? "" : "; filename=\"" + part.FileName + "\"") + "\r\n";
        if (!part.ContentType.empty()) body += "Content-Type: " + part.ContentType + "\r\n";
        body += "\r\n";
        body.append(part.Data);
        body += "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view body = qbFuzzText(data, size);
    const std::string_view contentType = qbFuzzTakeLine(body);

    std::vector<TMultipartPart> parts;
    try {
        parts = qbDecodeMultipart(contentType, body);
    } catch (const EMultipartError&) {
        return 0;
    }
    const std::string boundary = qbMultipartBoundary(contentType);
    FUZZ_CHECK(!boundary.empty());
    const std::string delimiter = "\r\n--" + boundary;

    // Parts are views into the body, in order, apart, and never hold a
    // delimiter; their header texts are well-formed.
    const char* previousEnd = body.data();
    bool quotable = true;
    for (const auto& part : parts) {
        FUZZ_CHECK(part.Data.data() >= previousEnd && part.Data.data() + part.Data.size() <= body.data() + body.size());
        previousEnd = part.Data.data() + part.Data.size();
        FUZZ_CHECK(part.Data.find(delimiter) == std::string_view::npos);
        FUZZ_CHECK(qbFuzzValidUtf8(part.Name) && qbFuzzValidUtf8(part.FileName) && qbFuzzValidUtf8(part.ContentType));
        quotable = quotable && part.Name.find('"') == std::string::npos && part.FileName.find('"') == std::string::npos;
    }

    // Written out again, the parts decode to themselves.
    if (!quotable) return 0;
    const std::string again = Encode(parts, boundary);
    const auto decoded = qbDecodeMultipart(contentType, again);
    FUZZ_CHECK(decoded.size() == parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        FUZZ_CHECK(decoded[i].Data == parts[i].Data);
        FUZZ_CHECK(decoded[i].Name == parts[i].Name);
        FUZZ_CHECK(decoded[i].FileName == parts[i].FileName);
        FUZZ_CHECK(decoded[i].ContentType == parts[i].ContentType);
    }
    return 0;
}
