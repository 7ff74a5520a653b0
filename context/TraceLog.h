#pragma once
// The trace log: request steps and replies, written only while the trace
// switch reads "Debug". Where the lines go (the console's log pane, or
// standard output without a window) is the sink's affair.
#include <functional>
#include <string>

class TTraceLog {
public:
    // The switch's caption is its state: "Silence" (off) or "Debug" (on).
    const std::string& SwitchCaption() const { return FCaption; }
    bool Tracing() const { return FCaption == "Debug"; }
    // "Silence" becomes "Debug"; anything else becomes "Silence".
    void ToolButton_DebugClick() { FCaption = FCaption == "Silence" ? "Debug" : "Silence"; }
    void ToolButton_ClearClick()
    {
        if (OnClear) OnClear();
    }

    void AddTrace(const std::string& text) const
    {
        if (Tracing() && Sink) Sink(text);
    }

    std::function<void(const std::string&)> Sink;
    std::function<void()> OnClear;

private:
    std::string FCaption = "Silence";
};
