/*
 * Compresses the core's answers with zlib or brotli in a single call, each into a buffer sized to
 * the coder's worst case, then trims it. qbCompressAnswer decides whether to compress, picks a
 * coding from Accept-Encoding, and sets the fields.
 */
#include "ReplyCompression.h"

#include "HttpFields.h"

#include <brotli/encode.h>
#include <zlib.h>

namespace {

constexpr int kGzipLevel = 1;
constexpr int kBrotliQuality = 3;

std::optional<std::string> Gzip(std::string_view body)
{
    z_stream stream{};
    // 15 window bits, +16 for the gzip wrapper.
    if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound sizes the buffer so a single deflate call with Z_FINISH can finish the whole
    // stream.
    std::string out(deflateBound(&stream, uLong(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trims to what was written, before deflateEnd frees the stream state.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<std::string> Brotli(std::string_view body)
{
    // Zero means the input is too large for the encoder to bound.
    std::size_t size = BrotliEncoderMaxCompressedSize(body.size());
    if (size == 0)
        return std::nullopt;
    std::string out(size, '\0');
    // size goes in as the buffer's capacity and comes back as the bytes written.
    if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

} // namespace

std::optional<std::string> qbCompressText(std::string_view body, TContentCoding coding)
{
    switch (coding) {
    case TContentCoding::Gzip:
        return Gzip(body);
    case TContentCoding::Br:
        return Brotli(body);
    case TContentCoding::Identity:
        break;
    }
    return std::nullopt;
}

TContentCoding qbCompressAnswer(const THttpFields& request, std::string& body, THttpFields& answer)
{
    // A body that is too small, or one already encoded, is left alone without adding Vary.
    if (body.size() < qbCompressFrom || qbHeaderValue(answer, "Content-Encoding"))
        return TContentCoding::Identity;
    // Added before the choice, because the answer depends on Accept-Encoding even when it ends up
    // plain.
    answer.push_back({"Vary", "Accept-Encoding"});
    const auto accepted = qbHeaderValues(request, "Accept-Encoding");
    const TContentCoding coding = ChooseContentCoding(accepted, {.Gzip = true, .Br = true});
    auto compressed = qbCompressText(body, coding);
    // What does not shrink goes as it is.
    if (!compressed || compressed->size() >= body.size())
        return TContentCoding::Identity;
    body = std::move(*compressed);
    answer.push_back({"Content-Encoding", std::string(ContentCodingName(coding))});
    return coding;
}
