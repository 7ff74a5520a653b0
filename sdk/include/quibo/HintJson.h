#pragma once
// A control's Hint read as JSON, as the server's property bag and the page
// helpers read it. The parse is kept beside the text until the text
// changes, so reading a large bag again and again costs one parse, not one
// per read. Needs nlohmann/json; apps that only use Page.h do not.
#include <cstddef>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include <quibo/Controls.h>

namespace qb {

// Hint parsed; a discarded value when it is not JSON. Stays valid after Hint
// changes, but then no longer describes it.
QB_API std::shared_ptr<const nlohmann::ordered_json> HintJson(const TControl& control);

// Hint := value as compact JSON text, keeping value as the text's parse.
// A text longer than maxBytes is not written: false, and Hint stays.
QB_API bool SetHintJson(TControl& control, nlohmann::ordered_json value,
                        std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace qb
