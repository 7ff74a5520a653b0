#pragma once
// What app or plug-in code the core thread runs at this moment, kept as one
// preformatted line: a crash report can print it from a signal handler, and
// an exception that leaves that code can be logged with it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <quibo/Classes.h>

class TComponent;

class QB_API TRunningCode {
public:
    // App code run for component (a form, or a component a form owns): names
    // its app, form and control, then entry, what was called ("onclick").
    TRunningCode(const TComponent* component, std::string_view entry);
    // Code named by text alone ("loading vcls/qbtbutton.so").
    explicit TRunningCode(std::string_view text);
    // Back to what ran before.
    ~TRunningCode();
    TRunningCode(const TRunningCode&) = delete;
    TRunningCode& operator=(const TRunningCode&) = delete;

    // The line, empty outside app and plug-in code. Safe in a signal handler.
    static const char* Now();
    // What ran when the last exception left app or plug-in code; empty when
    // none did since. Taken once.
    static std::string TakeFailed();
    // The handle of the form whose code runs (the form owning the
    // component), 0 when none does: background work started now belongs to it.
    static std::int64_t FormHandle();

    // Code that holds the core thread longer than threshold, from entering
    // the outermost running code to leaving it, is reported with its line
    // (threshold 0 or no report: nobody watches). Core thread.
    using TLongReport = std::function<void(std::string_view line, std::chrono::steady_clock::duration took)>;
    static void WatchLong(std::chrono::milliseconds threshold, TLongReport report);

    static constexpr std::size_t Capacity = 512;

private:
    void Enter(std::string_view text, std::int64_t form);
    char FPrevious[Capacity];
    std::int64_t FPreviousForm;
    int FExceptions;
};
