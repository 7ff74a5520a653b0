#include <quibo/RunningCode.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include <quibo/Forms.h>
#include <quibo/Page.h>

namespace {
char Current[TRunningCode::Capacity];
std::string Failed;

// Appends text to line within its capacity; control characters (names may
// come from the browser) become "?", so the line stays one line.
void Append(std::string& line, std::string_view text)
{
    for (char c : text) {
        if (line.size() + 1 >= TRunningCode::Capacity) return;
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
}

const TForm* OwningForm(const TComponent* component)
{
    for (; component; component = component->Owner())
        if (const auto* form = dynamic_cast<const TForm*>(component)) return form;
    return nullptr;
}
}  // namespace

TRunningCode::TRunningCode(const TComponent* component, std::string_view entry)
{
    std::string line;
    const TForm* form = OwningForm(component);
    if (form) {
        const std::string app = qb::PageFact(form, "class");
        if (!app.empty()) Append(line, "app "), Append(line, app), Append(line, ", ");
        Append(line, "form ");
        Append(line, form->Name().empty() ? form->ClassName() : form->Name());
        Append(line, ", ");
    }
    if (component && component != form) Append(line, "control "), Append(line, component->Name()), Append(line, ", ");
    Append(line, entry);
    Enter(line);
}

TRunningCode::TRunningCode(std::string_view text)
{
    std::string line;
    Append(line, text);
    Enter(line);
}

void TRunningCode::Enter(std::string_view text)
{
    std::memcpy(FPrevious, Current, Capacity);
    FExceptions = std::uncaught_exceptions();
    // Whatever failed before was reported or dropped by then.
    if (FExceptions == 0) Failed.clear();
    const std::size_t size = std::min(text.size(), Capacity - 1);
    std::memcpy(Current, text.data(), size);
    Current[size] = '\0';
}

TRunningCode::~TRunningCode()
{
    // Unwinding: the innermost code the exception left is the one to name.
    if (std::uncaught_exceptions() > FExceptions && Failed.empty()) Failed = Current;
    std::memcpy(Current, FPrevious, Capacity);
}

const char* TRunningCode::Now()
{
    return Current;
}

std::string TRunningCode::TakeFailed()
{
    return std::exchange(Failed, std::string());
}
