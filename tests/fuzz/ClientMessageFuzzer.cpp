// A request path as the GET entry reads it: the path coding undone, then
// the client message read member by member as the branches do.
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "ClientMessage.h"
#include "FuzzCheck.h"
#include "PathCoding.h"

namespace {

std::size_t Count(std::string_view text, std::string_view what)
{
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Reads name the ways the branches do; only the documented raise may leave.
void ReadMember(const TClientMessage& message, std::string_view name)
{
    const TJson* member = message.Member(name);
    FUZZ_CHECK(message.Exists(name) == (member != nullptr));
    FUZZ_CHECK(message.Exists(Upper(name)) == (member != nullptr));
    const std::string text = message.Text(name);
    if (member && member->is_string()) FUZZ_CHECK(text == member->get_ref<const std::string&>());
    if (member && member->is_number_float()) {
        // The printed number reads back as the same value.
        double back = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        FUZZ_CHECK(result.ec == std::errc() && result.ptr == text.data() + text.size());
        FUZZ_CHECK(back == member->get<double>());
    }
    try {
        (void)message.Integer(name);
        // A text counts only when it is a whole decimal number.
        if (member && member->is_string())
            FUZZ_CHECK(!text.empty() && text.find_first_not_of("0123456789", text[0] == '+' || text[0] == '-') ==
                                            std::string::npos);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(!member || !member->is_number_integer());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view path = qbFuzzText(data, size);
    const std::string decoded = qbDecodePath(path);
    // Each coded character is three bytes in and one out; none is left.
    const std::size_t coded = Count(path, "%7B") + Count(path, "%7D") + Count(path, "%22");
    FUZZ_CHECK(decoded.size() <= path.size());
    FUZZ_CHECK((path.size() - decoded.size()) % 2 == 0 && (path.size() - decoded.size()) / 2 <= coded);
    FUZZ_CHECK(Count(decoded, "%7B") + Count(decoded, "%7D") + Count(decoded, "%22") == 0);

    // The path's leading '/' is no part of the message.
    const TClientMessage message = TClientMessage::Parse(std::string_view(decoded).substr(decoded.empty() ? 0 : 1));
    std::string json;
    try {
        json = message.Json();
    } catch (const std::runtime_error&) {
        // No object: every read raises the same way.
        try {
            (void)message.Text("m");
            FUZZ_CHECK(false);
        } catch (const std::runtime_error&) {
        }
        return 0;
    }
    // The compact text reads back as the same message.
    FUZZ_CHECK(TClientMessage::Parse(json).Json() == json);

    // The short member names the branches use, then every member there is.
    for (const char* name : {"m", "i", "c", "e", "t", "v", "name", "url", "os", "width", "height", "params"}) ReadMember(message, name);
    const TJson object = TJson::parse(json);
    for (const auto& item : object.items()) ReadMember(message, item.key());
    return 0;
}
