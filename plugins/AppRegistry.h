#pragma once
// The app plug-ins of apps/: each library is loaded once, on the first
// request for it (or at start-up), and kept until the process ends.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ComponentRegistry.h"
#include "PluginRecords.h"

// Records are only ever appended; none is removed, replaced or reloaded.
extern std::vector<TQBAppDLL> AppRegistry;

// Local last-write time of the file, to two seconds; 0 when it is missing.
TDateTime qbFileTime(const std::filesystem::path& file);

// A record for one library file of the apps folder, loaded now.
TQBAppDLL qbLoadAppDLL(const std::filesystem::path& appsFolder, const std::string& fileName);

// Registers the apps present at start-up, in the given listing order.
void qbLoadAppRegistry(const std::filesystem::path& appsFolder, const std::vector<std::string>& fileNames,
                       const TPrefetchProgress& progress = {});

// An init can only go ahead with a loaded library that exports qbLoad.
struct TAppEntry {
    std::uintptr_t Inst = 0;
    PqbLoad Load = nullptr;
    bool Usable() const { return Inst > 32 && Load != nullptr; }
};

// The record of app name (ignoring case), appended and loaded on first use.
// Never fails, but the entry may be unusable. A name that would reach
// outside the apps folder is never loaded nor recorded.
TAppEntry qbFindOrRegisterApp(const std::filesystem::path& appsFolder, std::string_view appName);
