/*
 * Turns the JSON text of a request path into a message whose members are read by name. Parse keeps
 * the parsed value and marks it valid only when it is an object. Every read goes through Object,
 * which raises on an invalid message. Text and Integer convert whatever JSON type a member holds,
 * and qbNumberText prints float members the way the page does.
 */
#include "ClientMessage.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <quibo/TextCoding.h>


TClientMessage TClientMessage::Parse(std::string_view text)
{
    TClientMessage message;
    // Anything that does not parse as an object, including what the bounded parse turns down,
    // leaves FValid false.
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
    // For example, 3.0 gives "3". The 1e15 bound keeps the int64 cast in range. Other values, such
    // as 2.5, fall through to to_chars, which writes the shortest text that reads back as the same
    // double.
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
    // Float members go through qbNumberText, so 3.0 reads as "3". Integers and texts go through
    // qbJsonAsText.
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
        // nearbyint rounds in the current rounding mode, which by default is to nearest even: 2.5
        // gives 2 and 3.5 gives 4. The 9.2e18 bound keeps the cast below the int64 maximum.
        if (std::isfinite(value) && std::fabs(value) < 9.2e18) return static_cast<std::int64_t>(std::nearbyint(value));
    }
    if (member && member->is_string()) {
        if (const auto value = ParseWholeNumber(member->get_ref<const std::string&>())) return *value;
    }
    // A missing or null member, a boolean, an array, an object, or a text that is no whole number
    // all end up here.
    throw std::runtime_error("member " + std::string(name) + " is no integer");
}

std::string TClientMessage::Json() const
{
    return qbJsonText(Object());
}
