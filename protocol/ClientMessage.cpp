#include "ClientMessage.h"

#include <charconv>
#include <cmath>
#include <stdexcept>


TClientMessage TClientMessage::Parse(std::string_view text)
{
    TClientMessage message;
    message.FObject = qbParseJsonBounded(text);
    message.FValid = message.FObject.is_object();
    return message;
}

const TJson& TClientMessage::Object() const
{
    if (!FValid) throw std::runtime_error("the client message is no JSON object");
    return FObject;
}

const TJson* TClientMessage::Member(std::string_view name) const
{
    return qbJsonMember(Object(), name);
}

TJson TClientMessage::Value(std::string_view name) const
{
    const TJson* member = Member(name);
    return member ? *member : TJson();
}

std::string qbNumberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<std::int64_t>(value));
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string TClientMessage::Text(std::string_view name) const
{
    const TJson* member = Member(name);
    if (!member || member->is_null()) return {};
    if (member->is_number_float()) return qbNumberText(member->get<double>());
    if (member->is_boolean()) return member->get<bool>() ? "true" : "false";
    return qbJsonAsText(*member);
}

std::int64_t TClientMessage::Integer(std::string_view name) const
{
    const TJson* member = Member(name);
    if (member && member->is_number_integer()) return member->get<std::int64_t>();
    if (member && member->is_number_float()) {
        const double value = member->get<double>();
        if (std::isfinite(value) && std::fabs(value) < 9.2e18) return static_cast<std::int64_t>(std::nearbyint(value));
    }
    if (member && member->is_string()) {
        const std::string& text = member->get_ref<const std::string&>();
        std::int64_t value = 0;
        // from_chars takes a '-' of its own, so a '+' must not come before one.
        const char* first = text.data() + (text.starts_with('+') && !text.starts_with("+-") ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && first != end) return value;
    }
    throw std::runtime_error("member " + std::string(name) + " is no integer");
}

std::string TClientMessage::Json() const
{
    return qbJsonText(Object());
}
