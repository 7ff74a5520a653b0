#pragma once
// Which stored copy of a static file a request gets: the plain file or a
// precompressed one that lies beside it. Nothing is compressed on the fly.
#include <span>
#include <string_view>

enum class TContentCoding { Identity, Gzip, Br };

// The codings for which a copy is at hand.
struct TCodingsAvailable {
    bool Gzip = false;
    bool Br = false;
};

// Chooses from every Accept-Encoding line of the request (no line at all:
// the plain file). A coding the client gives q=0, or that only "*" would
// allow with "*;q=0", is never chosen; the highest q wins, br before gzip
// and either before the plain file on a tie. When nothing acceptable is at
// hand the plain file is the answer, never an error.
TContentCoding ChooseContentCoding(std::span<const std::string_view> acceptEncoding, TCodingsAvailable available);

// "gzip" / "br"; empty for the plain file.
std::string_view ContentCodingName(TContentCoding coding);
// ".gz" / ".br": the suffix of the copy beside the file.
std::string_view ContentCodingSuffix(TContentCoding coding);
