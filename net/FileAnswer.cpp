/*
 * Builds the head of a file answer as a row of buffers. qbFileFields writes a file's own fields
 * once into a TFileFields and records where its Content-Length line starts. qbFileHead then picks
 * the version, status and Connection pieces for each answer and cuts the fields to fit: a 304
 * stops at LengthAt, a part stops there and adds the lines from qbPartFields, and a whole answer
 * sends all of Text. The buffers it returns point into fields, partFields and constant text, so
 * these must stay alive until the write ends.
 */
#include "FileAnswer.h"

#include "HttpConnection.h"

#include <string>

namespace net = boost::asio;

void qbFileFields(const TFileAnswer& answer, TFileFields& out)
{
    std::string& text = out.Text;
    // Text is cleared so that a reused TFileFields holds only this file's lines.
    text.clear();
    const auto line = [&](std::string_view name, std::string_view value) {
        text.append(name).append(": ").append(value).append("\r\n");
    };
    line("Content-Type", answer.ContentType);
    // Validators must be set, because it is read here without a null check.
    line("Last-Modified", answer.Validators->LastModified);
    line("ETag", answer.Validators->ETag);
    if (answer.Coding != TContentCoding::Identity)
        line("Content-Encoding", ContentCodingName(answer.Coding));
    if (answer.Varies)
        line("Vary", "Accept-Encoding");
    if (!answer.CacheControl.empty())
        line("Cache-Control", answer.CacheControl);
    // Only the uncompressed file advertises ranges, because a part is always cut from the plain
    // file.
    if (answer.Coding == TContentCoding::Identity)
        line("Accept-Ranges", "bytes");
    // Content-Length is written last, so cutting Text at LengthAt drops just that line.
    out.LengthAt = text.size();
    text.append("Content-Length: ").append(std::to_string(answer.Size)).append("\r\n");
}

// For example, first 0, length 500 and size 1000 give "bytes 0-499/1000" and "Content-Length:
// 500". length must be above zero, because the last byte is first + length - 1.
std::string qbPartFields(std::uint64_t first, std::uint64_t length, std::uint64_t size)
{
    return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" +
           std::to_string(size) + "\r\nContent-Length: " + std::to_string(length) + "\r\n";
}

TFileHead qbFileHead(unsigned version, bool keepAlive, TFileStatus status, const TFileFields& fields,
                     std::string_view partFields)
{
    const char* named = HttpVersionText(version);
    const std::string_view line = named ? named : "HTTP/1.1";
    // version is set to 11 so that the Connection choice below follows the rules of 1.1.
    if (!named)
        version = 11;
    const std::string_view statusLine = status == TFileStatus::NotModified ? " 304 Not Modified\r\n"
                                        : status == TFileStatus::Part      ? " 206 Partial Content\r\n"
                                                                           : " 200 OK\r\n";
    // 1.1 keeps a connection open by default and 1.0 closes it, so a Connection line is added only
    // against that default; 1.0 with keepAlive gets keep-alive. Each choice ends with the empty
    // line that closes the head.
    std::string_view connection = "\r\n";
    if (version >= 11 && !keepAlive)
        connection = "Connection: close\r\n\r\n";
    else if (version < 11 && keepAlive)
        connection = "Connection: keep-alive\r\n\r\n";
    // A 304 describes the file without a length of its own; a part has its own.
    const std::size_t fieldsSize = status == TFileStatus::Whole ? fields.Text.size() : fields.LengthAt;
    // Part fields passed with another status are dropped, so 200 and 304 never carry a
    // Content-Range.
    if (status != TFileStatus::Part)
        partFields = {};
    return {net::buffer(line.data(), line.size()), net::buffer(statusLine.data(), statusLine.size()),
            net::buffer(fields.Text.data(), fieldsSize), net::buffer(partFields.data(), partFields.size()),
            net::buffer(connection.data(), connection.size())};
}
