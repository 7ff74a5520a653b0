#include "Multipart.h"

#include <quibo/Classes.h>

#include <algorithm>
#include <functional>

#include "FormCoding.h"

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of parameter name in a header value "type; a=1; b=\"x;y\"".
// Quoted values run to the next quote: a backslash is no escape, so a
// Windows path such as "C:\dir\a.txt" arrives whole.
bool HeaderParameter(std::string_view value, std::string_view name, std::string_view& result)
{
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;  // past ';'
        const std::size_t equals = value.find_first_of("=;", i);
        if (equals == std::string_view::npos || value[equals] == ';') {
            i = equals;
            continue;
        }
        const std::string_view key = Trim(value.substr(i, equals - i));
        std::size_t j = equals + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
        std::string_view v;
        if (j < value.size() && value[j] == '"') {
            const std::size_t close = value.find('"', j + 1);
            const std::size_t end = close == std::string_view::npos ? value.size() : close;
            v = value.substr(j + 1, end - j - 1);
            i = close == std::string_view::npos ? value.size() : value.find(';', close);
        } else {
            const std::size_t end = value.find(';', j);
            v = Trim(value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j));
            i = end;
        }
        if (SameText(key, name)) {
            result = v;
            return true;
        }
    }
    return false;
}

void ReadPartHeader(std::string_view header, TMultipartPart& part)
{
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find("\r\n", start);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view line = header.substr(start, end - start);
        start = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (SameText(name, "Content-Disposition")) {
            std::string_view v;
            if (HeaderParameter(value, "name", v)) part.Name = qbAnsiToText(v);
            if (HeaderParameter(value, "filename", v)) part.FileName = qbAnsiToText(v);
        } else if (SameText(name, "Content-Type")) {
            part.ContentType = qbAnsiToText(value);
        }
    }
}

}  // namespace

std::string qbMultipartBoundary(std::string_view contentType)
{
    std::string_view boundary;
    return HeaderParameter(contentType, "boundary", boundary) ? std::string(boundary) : std::string();
}

std::vector<TMultipartPart> qbDecodeMultipart(std::string_view contentType, std::string_view body)
{
    const std::string boundary = qbMultipartBoundary(contentType);
    if (boundary.empty()) throw EMultipartError("No boundary in the content type");
    const std::string delimiter = "\r\n--" + boundary;
    const std::boyer_moore_horspool_searcher search(delimiter.begin(), delimiter.end());
    const auto find = [&](std::size_t from) -> std::size_t {
        const auto it = std::search(body.begin() + static_cast<std::ptrdiff_t>(from), body.end(), search);
        return it == body.end() ? std::string_view::npos : static_cast<std::size_t>(it - body.begin());
    };

    // The first delimiter may open the body without its line break.
    std::size_t pos;
    if (body.substr(0, delimiter.size() - 2) == std::string_view(delimiter).substr(2)) {
        pos = delimiter.size() - 2;
    } else {
        pos = find(0);
        if (pos == std::string_view::npos) throw EMultipartError("No opening boundary");
        pos += delimiter.size();
    }

    std::vector<TMultipartPart> parts;
    for (;;) {
        // pos is right after a delimiter: "--" closes, else padding and a line break.
        if (body.substr(pos, 2) == "--") return parts;
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        if (body.substr(pos, 2) != "\r\n") throw EMultipartError("Bad boundary line");
        pos += 2;

        TMultipartPart part;
        std::size_t dataStart;
        if (body.substr(pos, 2) == "\r\n") {
            dataStart = pos + 2;
        } else {
            const std::size_t headerEnd = body.find("\r\n\r\n", pos);
            if (headerEnd == std::string_view::npos) throw EMultipartError("Unterminated part header");
            ReadPartHeader(body.substr(pos, headerEnd - pos), part);
            dataStart = headerEnd + 4;
        }
        const std::size_t dataEnd = find(dataStart);
        if (dataEnd == std::string_view::npos) throw EMultipartError("Unterminated part");
        part.Data = body.substr(dataStart, dataEnd - dataStart);
        parts.push_back(std::move(part));
        pos = dataEnd + delimiter.size();
    }
}
