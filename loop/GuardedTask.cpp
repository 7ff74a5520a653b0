/*
 * Runs one executor task and turns any exception it throws into an error log line, so the caller's
 * loop continues.
 */
#include "GuardedTask.h"

#include <exception>
#include <string>

#include "log/LogLine.h"

void qbRunGuarded(const TExecutor::TTask& task) noexcept
{
    try {
        task();
    } catch (const std::exception& e) {
        qbLog(ELogLevel::Error, std::string("core task: ") + e.what());
    } catch (...) {
        qbLog(ELogLevel::Error, "core task: unknown exception");
    }
}
