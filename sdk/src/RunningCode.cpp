#include <quibo/RunningCode.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include <quibo/Forms.h>
#include <quibo/Page.h>

namespace {
char Current[TRunningCode::Capacity];
std::int64_t CurrentForm = 0;
std::string Failed;
// Nesting of running code, and when the outermost one began. A long one is
// named by the code just inside it when that is of the same form (an event
// names the control and its entry there); code of another form nested in
// it (a request run while the app pumps the loop) does not take the blame.
int Depth = 0;
std::chrono::steady_clock::time_point Began;
std::int64_t OuterForm = 0;
char Blamed[TRunningCode::Capacity];
std::chrono::milliseconds LongThreshold{0};
TRunningCode::TLongReport LongReport;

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
    Enter(line, form ? form->Handle() : 0);
}

TRunningCode::TRunningCode(std::string_view text)
{
    std::string line;
    Append(line, text);
    Enter(line, 0);
}

void TRunningCode::Enter(std::string_view text, std::int64_t form)
{
    std::memcpy(FPrevious, Current, Capacity);
    FPreviousForm = std::exchange(CurrentForm, form);
    FExceptions = std::uncaught_exceptions();
    // Whatever failed before was reported or dropped by then.
    if (FExceptions == 0) Failed.clear();
    const std::size_t size = std::min(text.size(), Capacity - 1);
    std::memcpy(Current, text.data(), size);
    Current[size] = '\0';
    ++Depth;
    if (Depth == 1) Began = std::chrono::steady_clock::now(), OuterForm = form;
    if (Depth == 1 || (Depth == 2 && form == OuterForm)) std::memcpy(Blamed, Current, Capacity);
}

TRunningCode::~TRunningCode()
{
    // Unwinding: the innermost code the exception left is the one to name.
    if (std::uncaught_exceptions() > FExceptions && Failed.empty()) Failed = Current;
    if (--Depth == 0 && LongReport && LongThreshold.count() > 0) {
        const auto took = std::chrono::steady_clock::now() - Began;
        if (took > LongThreshold) {
            // A report that fails must not turn into a failure of the app's code.
            try {
                LongReport(Blamed, took);
            } catch (...) {
            }
        }
    }
    std::memcpy(Current, FPrevious, Capacity);
    CurrentForm = FPreviousForm;
}

std::int64_t TRunningCode::FormHandle()
{
    return CurrentForm;
}

void TRunningCode::WatchLong(std::chrono::milliseconds threshold, TLongReport report)
{
    LongThreshold = threshold;
    LongReport = std::move(report);
}

const char* TRunningCode::Now()
{
    return Current;
}

std::string TRunningCode::TakeFailed()
{
    return std::exchange(Failed, std::string());
}
