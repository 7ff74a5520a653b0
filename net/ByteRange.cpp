/*
 * Parses one Range header value into a whole-file, partial or unsatisfiable choice for a file of
 * known size. It also checks If-Range against the file's entity tag or modification date.
 */
#include "ByteRange.h"
#include "HeaderText.h"

#include <quibo/TextCoding.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace {

// Digits only; one too large for 64 bits is past the end of any file.
std::optional<std::uint64_t> Number(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : UINT64_MAX;
}

} // namespace

TRangeChoice qbChooseRange(std::string_view range, std::uint64_t size)
{
    const TRangeChoice whole;
    const auto equals = range.find('=');
    if (equals == std::string_view::npos || !SameText(TrimHeaderText(range.substr(0, equals)), "bytes"))
        return whole;
    // Empty list elements count for nothing; a second range ends the look.
    std::string_view wanted;
    std::string_view rest = range.substr(equals + 1);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view element = TrimHeaderText(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (element.empty())
            continue;
        // A second non-empty element means several ranges, which are answered with the whole file.
        if (!wanted.empty())
            return whole;
        wanted = element;
    }
    const auto dash = wanted.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const std::string_view firstText = wanted.substr(0, dash), lastText = wanted.substr(dash + 1);
    if (firstText.empty()) {
        // The last so many bytes.
        const auto suffix = Number(lastText);
        if (!suffix)
            return whole;
        // For "bytes=-0" or an empty file nothing can be served, so the answer is 416.
        if (*suffix == 0 || size == 0)
            return {TRangeVerdict::Unsatisfiable};
        const std::uint64_t length = std::min(*suffix, size);
        // For example, "bytes=-500" on a 1000-byte file gives First 500, Length 500; on a 300-byte
        // file it gives First 0, Length 300.
        return {TRangeVerdict::Part, size - length, length};
    }
    const auto first = Number(firstText);
    if (!first)
        return whole;
    // With no last byte named, the part runs to the file's end; a named last byte past the end is
    // cut back to it.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
        const auto named = Number(lastText);
        if (!named || *named < *first)
            return whole;
        last = std::min(last, *named);
    }
    if (*first >= size)
        return {TRangeVerdict::Unsatisfiable};
    // For example, "bytes=100-199" on 1000 bytes gives First 100, Length 100, while "bytes=1000-"
    // gives 416.
    return {TRangeVerdict::Part, *first, last - *first + 1};
}

bool qbIfRangeHolds(std::string_view ifRange, const TDocValidators& validators)
{
    ifRange = TrimHeaderText(ifRange);
    if (ifRange.empty())
        return true;
    // A weak tag never matches here; a strong one must be the file's own.
    if (ifRange.front() == '"' || ifRange.starts_with("W/"))
        return ifRange == validators.ETag;
    // Anything else is read as an HTTP date and must equal the modification time exactly.
    const auto date = ParseHttpDate(ifRange);
    return date && *date == validators.Modified;
}
