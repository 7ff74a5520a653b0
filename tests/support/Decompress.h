#pragma once
// What a browser does with a compressed answer; users link zlib and
// brotli's decoder.
#include <brotli/decode.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The text of a gzip stream of at most limit bytes; empty when it is no
// whole gzip stream.
inline std::string Gunzip(const std::string& data, std::size_t limit = 1 << 20)
{
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return {};
    std::string out(limit, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

// The same for brotli.
inline std::string Unbrotli(const std::string& data, std::size_t limit = 1 << 20)
{
    std::string out(limit, '\0');
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
        return {};
    out.resize(size);
    return out;
}
