#include "FileAnswer.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/serializer.hpp>

namespace http = boost::beast::http;

namespace {
boost::beast::string_view View(std::string_view s)
{
    return {s.data(), s.size()};
}
} // namespace

TFileAnswerHead qbFileAnswerHead(const TFileAnswer& answer)
{
    TFileAnswerHead head;
    head.version(answer.Version);
    head.result(answer.NotModified ? http::status::not_modified : http::status::ok);
    head.set(http::field::content_type, View(answer.ContentType));
    head.set(http::field::last_modified, answer.Validators->LastModified);
    head.set(http::field::etag, answer.Validators->ETag);
    if (answer.Coding != TContentCoding::Identity)
        head.set(http::field::content_encoding, View(ContentCodingName(answer.Coding)));
    if (answer.Varies)
        head.set(http::field::vary, "Accept-Encoding");
    if (!answer.CacheControl.empty())
        head.set(http::field::cache_control, View(answer.CacheControl));
    // A 304 describes the file without a length of its own.
    if (!answer.NotModified)
        head.set(http::field::content_length, std::to_string(answer.Size));
    head.keep_alive(answer.KeepAlive);
    return head;
}

void qbHeadText(const TFileAnswerHead& head, std::string& out)
{
    out.clear();
    http::response_serializer<http::empty_body> serializer(head);
    serializer.split(true);
    boost::system::error_code ec;
    while (!ec && !serializer.is_header_done()) {
        serializer.next(ec, [&](boost::system::error_code&, const auto& buffers) {
            const auto size = boost::asio::buffer_size(buffers);
            const auto at = out.size();
            out.resize(at + size);
            boost::asio::buffer_copy(boost::asio::buffer(out.data() + at, size), buffers);
            serializer.consume(size);
        });
    }
}
