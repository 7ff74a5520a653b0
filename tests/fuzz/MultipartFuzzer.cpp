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

// The body fed in pieces whose lengths its own bytes give, written out as
// parts: the same, however it is cut, as the whole body decoded at once.
std::string Streamed(std::string_view contentType, std::string_view body, bool& failed)
{
    std::string seen;
    failed = false;
    try {
        TMultipartReader reader(contentType);
        reader.OnPart = [&](const TMultipartPart& part, std::uint64_t) {
            seen += "\x01" + part.Name + "\x02" + part.FileName + "\x02" + part.ContentType + "\x03";
        };
        reader.OnData = [&](std::string_view bytes) { seen.append(bytes); };
        for (std::size_t at = 0; at < body.size();) {
            const std::size_t piece = 1 + static_cast<unsigned char>(body[at]) % 13;
            reader.Feed(body.substr(at, piece));
            at += piece;
        }
        reader.Finish();
    } catch (const EMultipartError&) {
        failed = true;
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view body = qbFuzzText(data, size);
    const std::string_view contentType = qbFuzzTakeLine(body);

    bool streamFailed = false;
    const std::string streamed = Streamed(contentType, body, streamFailed);
    std::vector<TMultipartPart> parts;
    try {
        parts = qbDecodeMultipart(contentType, body);
    } catch (const EMultipartError&) {
        FUZZ_CHECK(streamFailed);
        return 0;
    }
    FUZZ_CHECK(!streamFailed);
    std::string whole;
    for (const auto& part : parts)
        whole += "\x01" + part.Name + "\x02" + part.FileName + "\x02" + part.ContentType + "\x03" + std::string(part.Data);
    FUZZ_CHECK(whole == streamed);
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
