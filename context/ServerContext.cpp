/*
 * Carries out the few methods of the shared server state. Files are named for the node in the base
 * folder, and trace calls do nothing when there is no trace log. Failures go to the monitor and
 * standard error, and author faults are logged with repeats held back.
 */
#include "ServerContext.h"

#include <quibo/RunningCode.h>

#include "LogLine.h"
#include "NodeFiles.h"
#include "Status.h"
#include "TraceLog.h"

std::filesystem::path TServerContext::OwnFile(const std::filesystem::path& name) const
{
    return BaseFolder / qbNodeFile(name, Shunts.Node());
}

void TServerContext::AddTrace(const std::string& text) const
{
    if (Trace) Trace->AddTrace(text);
}

bool TServerContext::Tracing() const
{
    return Trace && Trace->Tracing();
}

int TServerContext::SessionDeadline() const
{
    // Example: 12.5 seconds elapsed rounds half-even to 12, and a timeout of 600 gives a deadline
    // of 612.
    return qbRoundHalfEven(ElapsedSeconds()) + static_cast<int>(SessionTimeout);
}

std::string TServerContext::ReportFailure(std::string_view where, std::string_view what) const
{
    const std::string failed = TRunningCode::TakeFailed();
    std::string line(where);
    if (!failed.empty()) line += ": " + failed;
    line += ": " + std::string(what);
    if (!failed.empty()) line += " (an exception left the app's code: catch it there, or fix what throws)";
    // Every failure reaches the monitor when one is wired up, whether or not app code threw.
    if (SendToMonitor) SendToMonitor("[ERROR] " + line);
    // Bad client messages alone stay off standard error: any client could
    // fill it with them.
    if (!failed.empty()) qbLog(ELogLevel::Error, line);
    return line;
}

void TServerContext::TellAuthor(const std::string& text)
{
    AddTrace(text);
    // The size is checked first, so the set stops growing at MaxToldAuthor. Texts after that, and
    // any text already logged, are traced only.
    if (FToldAuthor.size() < MaxToldAuthor && FToldAuthor.insert(text).second) qbLog(ELogLevel::Warning, text);
}
