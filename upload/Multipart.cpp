/*
 * Parses multipart/form-data bodies, either as they arrive or whole. TMultipartReader takes its
 * delimiter (CRLF, "--" and the boundary) from the content type. Each Feed passes a piece to Run,
 * a state machine that walks from the opening boundary through each part's header and data to the
 * closing "--", and Finish runs the held rest as the final input. Bytes that Run cannot yet decide
 * are kept in FHold and put in front of the next piece, while FOffset counts the bytes before
 * them, so the offsets handed to OnPart and OnPartEnd count from the start of the body.
 * qbDecodeMultipart drives one reader over a whole body and slices each part's data by those
 * offsets.
 */
#include "Multipart.h"

#include <quibo/Classes.h>

#include <algorithm>
#include <functional>

#include "FormCoding.h"

namespace {

// Strips only blanks and tabs at either end.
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
    // Parameters start after the first ';', so the media type itself is never taken as a key.
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;  // past ';'
        // A segment with no '=' before its ';' is skipped whole.
        const std::size_t equals = value.find_first_of("=;", i);
        if (equals == std::string_view::npos || value[equals] == ';') {
            i = equals;
            continue;
        }
        const std::string_view key = Trim(value.substr(i, equals - i));
        std::size_t j = equals + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
        std::string_view v;
        // E.g. for form-data; name="file"; filename="C:\d\a.txt" and name "filename", the key
        // "name" fails first, then C:\d\a.txt is returned without its quotes. An unclosed quote
        // runs to the end of the value.
        if (j < value.size() && value[j] == '"') {
            const std::size_t close = value.find('"', j + 1);
            const std::size_t end = close == std::string_view::npos ? value.size() : close;
            v = value.substr(j + 1, end - j - 1);
            // Scanning resumes at the first ';' after the closing quote, so a ';' inside quotes
            // never splits a value.
            i = close == std::string_view::npos ? value.size() : value.find(';', close);
        } else {
            const std::size_t end = value.find(';', j);
            v = Trim(value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j));
            i = end;
        }
        // Keys are compared whole, so asking for "name" never matches "filename"; the first
        // matching key wins.
        if (SameText(key, name)) {
            result = v;
            return true;
        }
    }
    return false;
}

// Lines are split at CRLF and lines without ':' are skipped. A repeated Content-Disposition or
// Content-Type overwrites what an earlier one set, and a missing filename leaves FileName
// untouched.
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
    // Empty both when there is no boundary parameter and when its value is empty; the constructor
    // refuses either.
    return HeaderParameter(contentType, "boundary", boundary) ? std::string(boundary) : std::string();
}

TMultipartReader::TMultipartReader(std::string_view contentType)
{
    const std::string boundary = qbMultipartBoundary(contentType);
    if (boundary.empty()) throw EMultipartError("No boundary in the content type");
    // E.g. boundary "----qbB0undary" gives the 18-byte delimiter CRLF + "------qbB0undary".
    FDelimiter = "\r\n--" + boundary;
}

void TMultipartReader::Feed(std::string_view bytes)
{
    // Nothing after the closing delimiter is parsed.
    if (FState == TState::Done || bytes.empty()) return;
    if (FHold.empty()) return Run(bytes, false);
    // The moved-from FHold is cleared so it is surely empty before Run holds new bytes in it.
    std::string joined = std::move(FHold);
    FHold.clear();
    joined.append(bytes);
    Run(joined, false);
}

void TMultipartReader::Finish()
{
    // With last set, every state except Done ends in an EMultipartError, so a body that stops
    // before its closing delimiter always throws here.
    const std::string rest = std::move(FHold);
    FHold.clear();
    Run(rest, true);
}

// Decides as much of in as it can; what needs more input is held. With last,
// nothing more comes.
void TMultipartReader::Run(std::string_view in, bool last)
{
    const std::string_view delimiter = FDelimiter;
    const std::boyer_moore_horspool_searcher search(delimiter.begin(), delimiter.end());
    const auto find = [&](std::size_t from) -> std::size_t {
        const auto it = std::search(in.begin() + static_cast<std::ptrdiff_t>(from), in.end(), search);
        return it == in.end() ? std::string_view::npos : static_cast<std::size_t>(it - in.begin());
    };
    std::size_t i = 0;
    const auto hold = [&](std::size_t from) {
        FHold.assign(in.substr(from));
        // FOffset then counts every byte before the held ones, which keeps FOffset + i the
        // position in the whole body.
        FOffset += from;
    };
    // Whether fewer than n bytes are left and more may come: then wait.
    const auto wait = [&](std::size_t n) { return !last && in.size() - i < n; };
    for (;;) {
        switch (FState) {
        case TState::Opening:
            // The first delimiter may open the body without its line break.
            if (wait(delimiter.size() - 2)) return hold(i);
            if (in.substr(i, delimiter.size() - 2) == delimiter.substr(2)) {
                i += delimiter.size() - 2;
                FState = TState::AfterDelimiter;
            } else {
                // Anything else is preamble, skipped up to the first full delimiter.
                FState = TState::Preamble;
            }
            break;
        case TState::Preamble: {
            const std::size_t at = find(i);
            if (at == std::string_view::npos) {
                if (last) throw EMultipartError("No opening boundary");
                // Keeps the last delimiter-length-minus-one bytes, which may begin a delimiter
                // split across pieces, but never bytes before i. E.g. "garbage" alone is held in
                // Opening; Finish then finds no delimiter here and throws.
                return hold(std::max(i, in.size() - std::min(in.size(), delimiter.size() - 1)));
            }
            i = at + delimiter.size();
            FState = TState::AfterDelimiter;
            break;
        }
        case TState::AfterDelimiter:
            // "--" closes, else padding and a line break.
            if (wait(2)) return hold(i);
            if (in.substr(i, 2) == "--") {
                FState = TState::Done;
                // Any epilogue after the closing "--" is left unread.
                return;
            }
            FState = TState::Padding;
            break;
        case TState::Padding:
            while (i < in.size() && (in[i] == ' ' || in[i] == '\t')) ++i;
            // Every byte was a blank; the state stays Padding for the next piece.
            if (i == in.size() && !last) return hold(i);
            FState = TState::LineEnd;
            break;
        case TState::LineEnd:
            if (wait(2)) return hold(i);
            if (in.substr(i, 2) != "\r\n") throw EMultipartError("Bad boundary line");
            i += 2;
            FState = TState::HeaderStart;
            // Reset so the header search of the new part starts at its beginning.
            FHeaderSeen = 0;
            break;
        case TState::HeaderStart:
            if (wait(2)) return hold(i);
            if (in.substr(i, 2) == "\r\n") {
                i += 2;
                // A blank line right after the boundary line is a part with no header: an empty
                // TMultipartPart whose data begins just past that line.
                if (OnPart) OnPart(TMultipartPart{}, FOffset + i);
                FState = TState::Data;
            } else {
                FState = TState::Header;
            }
            break;
        case TState::Header: {
            // Searched again from a little before where the last piece ended.
            const std::size_t from = i + (FHeaderSeen > 3 ? FHeaderSeen - 3 : 0);
            const std::size_t end = in.find("\r\n\r\n", from);
            if (end == std::string_view::npos) {
                if (last) throw EMultipartError("Unterminated part header");
                // More than kMaxPartHeader + 3 bytes without the terminator can only become a
                // header that is too long, because a terminator split across pieces starts at most
                // 3 bytes before the end.
                if (in.size() - i > kMaxPartHeader + 3) throw EMultipartError("Part header too long");
                FHeaderSeen = in.size() - i;
                return hold(i);
            }
            if (end - i > kMaxPartHeader) throw EMultipartError("Part header too long");
            TMultipartPart part;
            ReadPartHeader(in.substr(i, end - i), part);
            i = end + 4;
            // The offset passed is where this part's data begins in the body.
            if (OnPart) OnPart(part, FOffset + i);
            FState = TState::Data;
            break;
        }
        case TState::Data: {
            const std::size_t at = find(i);
            if (at == std::string_view::npos) {
                if (last) throw EMultipartError("Unterminated part");
                // A tail shorter than the delimiter may be the start of one.
                const std::size_t keep = std::max(i, in.size() - std::min(in.size(), delimiter.size() - 1));
                // The bytes before the kept tail are surely data and go out now, so no more than a
                // delimiter's length of data is ever held.
                if (keep > i && OnData) OnData(in.substr(i, keep - i));
                return hold(keep);
            }
            if (at > i && OnData) OnData(in.substr(i, at - i));
            // The end offset is the delimiter's start, so the CRLF before a boundary is never part
            // of the data.
            if (OnPartEnd) OnPartEnd(FOffset + at);
            i = at + delimiter.size();
            FState = TState::AfterDelimiter;
            break;
        }
        case TState::Done:
            return;
        }
    }
}

std::vector<TMultipartPart> qbDecodeMultipart(std::string_view contentType, std::string_view body)
{
    std::vector<TMultipartPart> parts;
    std::uint64_t start = 0;
    TMultipartReader reader(contentType);
    // OnData is left unset, because each part's data is taken from body by offset instead.
    reader.OnPart = [&](const TMultipartPart& part, std::uint64_t offset) {
        parts.push_back(part);
        start = offset;
    };
    // OnPartEnd only fires in Data, which is entered only after OnPart, so parts.back() is the
    // part being closed. The offsets count from body's first byte because the body is fed as one
    // piece.
    reader.OnPartEnd = [&](std::uint64_t end) { parts.back().Data = body.substr(start, end - start); };
    reader.Feed(body);
    // Finish throws EMultipartError for an unclosed body, so no partial list is returned.
    reader.Finish();
    return parts;
}
