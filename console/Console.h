#pragma once
// The operator console as the program's entry sees it. No Qt header here:
// the entry and the core compile without Qt.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "StartSequence.h"

// Whether a window can be shown: DISPLAY or WAYLAND_DISPLAY is set, or a
// Qt platform is named in QT_QPA_PLATFORM (for example "offscreen"). A local
// X display (":0") counts only when its socket is there, so a stale DISPLAY
// falls back to running headless instead of failing.
bool qbDisplayAvailable(const std::function<const char*(const char*)>& environment = std::getenv,
                        const std::function<bool(const std::string&)>& exists = [](const std::string& path) {
                            std::error_code ignored;
                            return std::filesystem::exists(path, ignored);
                        });

// Runs the server with its console window until the operator closes it, or
// a signal ends it as it ends a headless server; the exit code. When
// screenshot is set, a picture of the window is saved there once the
// listener runs and the first status tick has come.
int qbRunConsole(int& argc, char** argv, const TServerStart& start, const std::filesystem::path& screenshot = {});
