#include <quibo/HintJson.h>

namespace qb {

using TJson = nlohmann::ordered_json;

class THintAccess {
public:
    static std::shared_ptr<const TJson> Kept(const TControl& control)
    {
        return std::static_pointer_cast<const TJson>(control.FHintJson);
    }
    static void Keep(const TControl& control, std::shared_ptr<const TJson> json) { control.FHintJson = std::move(json); }
};

std::shared_ptr<const TJson> HintJson(const TControl& control)
{
    if (auto kept = THintAccess::Kept(control)) return kept;
    auto parsed = std::make_shared<const TJson>(TJson::parse(control.Hint(), nullptr, false));
    THintAccess::Keep(control, parsed);
    return parsed;
}

bool SetHintJson(TControl& control, TJson value, std::size_t maxBytes)
{
    std::string text;
    bool exact = true;
    try {
        text = value.dump();
    } catch (const TJson::type_error&) {
        // Text that is not UTF-8 is written with replacement characters; its
        // parse then differs from value, so it is left to the next read.
        text = value.dump(-1, ' ', false, TJson::error_handler_t::replace);
        exact = false;
    }
    if (text.size() > maxBytes) return false;
    control.SetHint(text);
    if (exact) THintAccess::Keep(control, std::make_shared<const TJson>(std::move(value)));
    return true;
}

}  // namespace qb
