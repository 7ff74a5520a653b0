/*
 * Hands out malloc'd, NUL-terminated copies of text; each is released through qbFreeText, which
 * calls free.
 */
#include <quibo/Plugin.h>

#include <cstdlib>
#include <cstring>
#include <new>

char* qbNewText(std::string_view text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void qbFreeText(char* text)
{
    std::free(text);
}
