#include "FileAnswer.h"

#include "HttpConnection.h"

#include <charconv>

namespace net = boost::asio;

void qbFileFields(const TFileAnswer& answer, TFileFields& out)
{
    std::string& text = out.Text;
    text.clear();
    const auto line = [&](std::string_view name, std::string_view value) {
        text.append(name).append(": ").append(value).append("\r\n");
    };
    line("Content-Type", answer.ContentType);
    line("Last-Modified", answer.Validators->LastModified);
    line("ETag", answer.Validators->ETag);
    if (answer.Coding != TContentCoding::Identity)
        line("Content-Encoding", ContentCodingName(answer.Coding));
    if (answer.Varies)
        line("Vary", "Accept-Encoding");
    if (!answer.CacheControl.empty())
        line("Cache-Control", answer.CacheControl);
    out.LengthAt = text.size();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, answer.Size).ptr;
    line("Content-Length", std::string_view(digits, std::size_t(end - digits)));
}

TFileHead qbFileHead(unsigned version, bool keepAlive, bool notModified, const TFileFields& fields)
{
    const char* named = HttpVersionText(version);
    const std::string_view line = named ? named : "HTTP/1.1";
    if (!named)
        version = 11;
    const std::string_view status = notModified ? " 304 Not Modified\r\n" : " 200 OK\r\n";
    std::string_view connection = "\r\n";
    if (version >= 11 && !keepAlive)
        connection = "Connection: close\r\n\r\n";
    else if (version < 11 && keepAlive)
        connection = "Connection: keep-alive\r\n\r\n";
    // A 304 describes the file without a length of its own.
    const std::size_t fieldsSize = notModified ? fields.LengthAt : fields.Text.size();
    return {net::buffer(line.data(), line.size()), net::buffer(status.data(), status.size()),
            net::buffer(fields.Text.data(), fieldsSize), net::buffer(connection.data(), connection.size())};
}
