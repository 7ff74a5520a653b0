/*
 * An ordered list of lines that tells its owner through StringsChanged after every change, and
 * converts to and from CR/LF separated text.
 */
#include <quibo/Strings.h>

#include <stdexcept>

#include <quibo/Component.h>

void TStrings::Changed()
{
    if (FOwner) FOwner->StringsChanged(*this);
}

int TStrings::Add(const std::string& value)
{
    FItems.push_back(value);
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const std::string& value)
{
    if (index < 0 || index > Count()) throw std::out_of_range("TStrings::Insert");
    FItems.insert(FItems.begin() + index, value);
    Changed();
}

void TStrings::Delete(int index)
{
    if (index < 0 || index >= Count()) throw std::out_of_range("TStrings::Delete");
    FItems.erase(FItems.begin() + index);
    Changed();
}

int TStrings::IndexOf(std::string_view value) const
{
    // The first SameText match wins; -1 when none.
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[static_cast<std::size_t>(i)], value)) return i;
    return -1;
}

std::string TStrings::Text() const
{
    std::string text;
    // Every line, the last included, ends in "\r\n": {"a","b"} gives "a\r\nb\r\n", an empty list
    // "".
    for (const auto& line : FItems) text.append(line).append("\r\n");
    return text;
}

void TStrings::SetText(std::string_view text)
{
    FItems.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            FItems.emplace_back(text.substr(start));
            break;
        }
        FItems.emplace_back(text.substr(start, end - start));
        // CR, LF and CRLF each end one line, so "a\r\nb\r\n" gives {"a","b"} with no empty last
        // line, and "a\n\nb" gives {"a","","b"}.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    Changed();
}
