/*
 * Picks which stored copy of a static file to send from the request's Accept-Encoding lines.
 * ReadLine folds each line into a quality per coding, in thousandths. ChooseContentCoding weighs
 * the copies at hand against those qualities, with "*" standing in for codings not named.
 * ContentCodingName and ContentCodingSuffix give the chosen coding's header token and file suffix.
 */
#include "ContentCoding.h"
#include "HeaderText.h"

#include <quibo/TextCoding.h>

#include <optional>

namespace {

// A qvalue in thousandths: "0", "0.5", "1", "1.000"; nothing for other text.
std::optional<int> ParseQuality(std::string_view text)
{
    if (text.empty() || (text[0] != '0' && text[0] != '1'))
        return std::nullopt;
    int value = (text[0] - '0') * 1000;
    if (text.size() == 1)
        return value;
    // At most three digits after the point: "0.125" gives 0+100+20+5 = 125; "1.5" gives 1500 and
    // is refused by the check at the end.
    if (text[1] != '.' || text.size() > 5)
        return std::nullopt;
    int scale = 100;
    for (char c : text.substr(2)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value += (c - '0') * scale;
        scale /= 10;
    }
    return value > 1000 ? std::nullopt : std::optional<int>(value);
}

// Quality per coding as the client stated it; -1 where it did not.
struct TStated {
    int Gzip = -1, Br = -1, Identity = -1, Any = -1;
};

void ReadLine(std::string_view line, TStated& stated)
{
    while (!line.empty()) {
        const auto comma = line.find(',');
        std::string_view element = line.substr(0, comma);
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        const auto semicolon = element.find(';');
        const std::string_view coding = TrimHeaderText(element.substr(0, semicolon));
        // Empty elements, as in "gzip,,br", are skipped.
        if (coding.empty())
            continue;
        int quality = 1000;
        bool valid = true;
        std::string_view params = semicolon == std::string_view::npos ? std::string_view() : element.substr(semicolon + 1);
        while (!params.empty()) {
            const auto next = params.find(';');
            const std::string_view param = TrimHeaderText(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
            const auto eq = param.find('=');
            if (eq == std::string_view::npos || !SameText(TrimHeaderText(param.substr(0, eq)), "q"))
                continue;
            const auto q = ParseQuality(TrimHeaderText(param.substr(eq + 1)));
            if (!q)
                valid = false;
            else
                quality = *q;
        }
        if (!valid)
            continue; // an element we cannot read allows nothing
        int* slot = nullptr;
        if (SameText(coding, "gzip") || SameText(coding, "x-gzip"))
            slot = &stated.Gzip;
        else if (SameText(coding, "br"))
            slot = &stated.Br;
        else if (SameText(coding, "identity"))
            slot = &stated.Identity;
        else if (coding == "*")
            slot = &stated.Any;
        // Repeated mentions: the most favourable one counts.
        if (slot && quality > *slot)
            *slot = quality;
    }
}

} // namespace

TContentCoding ChooseContentCoding(std::span<const std::string_view> acceptEncoding, TCodingsAvailable available)
{
    if (acceptEncoding.empty())
        return TContentCoding::Identity;
    TStated stated;
    for (const auto line : acceptEncoding)
        ReadLine(line, stated);
    // An unnamed coding takes the "*" quality; with neither it is 0, unacceptable. "gzip;q=0.5, *"
    // with both copies at hand gives br 1000, gzip 500.
    const auto effective = [&](int own) { return own >= 0 ? own : stated.Any >= 0 ? stated.Any : 0; };
    const int br = available.Br ? effective(stated.Br) : 0;
    const int gzip = available.Gzip ? effective(stated.Gzip) : 0;
    // The plain file is always there to fall back on; it wins over an
    // accepted copy only where the client rates it higher, by name or by "*".
    const int identity = stated.Identity >= 0 ? stated.Identity : stated.Any >= 0 ? stated.Any : 0;
    // Ties go to br: "gzip, br" rates both 1000.
    const int best = br >= gzip ? br : gzip;
    // best is 0 when no copy is both at hand and acceptable. "identity, gzip;q=0.5" gives identity
    // 1000 over gzip 500, so the plain file.
    if (best == 0 || best < identity)
        return TContentCoding::Identity;
    return br >= gzip ? TContentCoding::Br : TContentCoding::Gzip;
}

std::string_view ContentCodingName(TContentCoding coding)
{
    switch (coding) {
    case TContentCoding::Gzip: return "gzip";
    case TContentCoding::Br: return "br";
    default: return {};
    }
}

std::string_view ContentCodingSuffix(TContentCoding coding)
{
    switch (coding) {
    case TContentCoding::Gzip: return ".gz";
    case TContentCoding::Br: return ".br";
    default: return {};
    }
}
