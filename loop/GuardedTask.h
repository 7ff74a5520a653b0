#pragma once
// How the executors run a task: one that fails must not take the loop down
// with it, so its failure is reported and the loop goes on.
#include <quibo/Executor.h>

void qbRunGuarded(const TExecutor::TTask& task) noexcept;
