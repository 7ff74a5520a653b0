#pragma once
// Which part of a file a request asks for with Range and If-Range. One
// range is served; a request for several gets the whole file, so that no
// answer is ever made of many parts (and a header of a thousand ranges
// costs no more than one).
#include "DocFiles.h"

#include <cstdint>
#include <string_view>

enum class TRangeVerdict {
    Whole,         // no usable Range: the whole file, 200
    Part,          // one satisfiable range, 206
    Unsatisfiable, // one range wholly past the end, 416
};

struct TRangeChoice {
    TRangeVerdict Verdict = TRangeVerdict::Whole;
    std::uint64_t First = 0;  // of the part
    std::uint64_t Length = 0; // of the part
};

// The Range header's value for a file of size bytes; a value that is not
// one byte range in the usual syntax is ignored.
TRangeChoice qbChooseRange(std::string_view range, std::uint64_t size);

// Whether If-Range lets the range through: its entity tag is the file's
// (compared strongly) or its date is the file's modification time. An
// empty value lets it through.
bool qbIfRangeHolds(std::string_view ifRange, const TDocValidators& validators);
