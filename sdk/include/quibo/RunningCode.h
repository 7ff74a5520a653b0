#pragma once
// What app or plug-in code the core thread runs at this moment, kept as one
// preformatted line: a crash report can print it from a signal handler, and
// an exception that leaves that code can be logged with it.
#include <cstddef>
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

    static constexpr std::size_t Capacity = 512;

private:
    void Enter(std::string_view text);
    char FPrevious[Capacity];
    int FExceptions;
};
