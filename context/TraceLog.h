#pragma once
// The trace log: request steps and replies, written only while tracing is
// on. Where the lines go (the console's log pane, or standard output
// without a window) is the sink's affair.
#include <functional>
#include <string>

class TTraceLog {
public:
    bool Tracing() const { return FTracing; }
    void SetTracing(bool on) { FTracing = on; }
    // Empties whatever shows the lines.
    void Clear() const
    {
        if (OnClear) OnClear();
    }

    void AddTrace(const std::string& text) const
    {
        if (FTracing && Sink) Sink(text);
    }

    std::function<void(const std::string&)> Sink;
    std::function<void()> OnClear;

private:
    bool FTracing = false;
};
