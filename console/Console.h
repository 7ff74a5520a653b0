#pragma once
// The operator console as the program's entry sees it. No Qt header here:
// the entry and the core compile without Qt.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BaseFolders.h"

// Whether a window can be shown: DISPLAY or WAYLAND_DISPLAY is set, or a
// Qt platform is named in QT_QPA_PLATFORM (for example "offscreen"). A local
// X display (":0") counts only when its socket is there, so a stale DISPLAY
// falls back to running headless instead of failing.
bool qbDisplayAvailable(const std::function<const char*(const char*)>& environment = std::getenv,
                        const std::function<bool(const std::string&)>& exists = [](const std::string& path) {
                            std::error_code ignored;
                            return std::filesystem::exists(path, ignored);
                        });

struct TConsoleStart {
    TBaseFolders Folders;
    std::vector<std::string> Positional;  // port, left, top, width, height
    bool Debug = false;                   // tracing on from the start
    std::optional<std::string> Node;      // --node=N, as written
    bool Dev = false;                     // --dev: rebuilt apps serve new pages
    // When set, a picture of the window is saved there once the listener
    // runs and the first status tick has come.
    std::filesystem::path Screenshot;
};

// Runs the server with its console window until the operator closes it, or
// SIGINT/SIGTERM ends it in the same orderly way (SIGTERM drains first, as
// the window's close does); the exit code.
int qbRunConsole(int& argc, char** argv, const TConsoleStart& start);
