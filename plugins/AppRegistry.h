#pragma once
// The app plug-ins of apps/: each library is loaded once, on the first
// request for it (or at start-up), and kept until the process ends. In
// development mode a rebuilt file is loaded again, for new pages only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ComponentRegistry.h"
#include "PluginRecords.h"

// Records are only ever appended; none is removed or reloaded, and only
// development mode replaces one by a newer build. Names are found through
// an index kept beside them, so an init costs the same however many apps
// were asked for.
class TAppRegistry {
public:
    std::size_t size() const { return FRecords.size(); }
    bool empty() const { return FRecords.empty(); }
    const TQBAppLibrary& operator[](std::size_t index) const { return FRecords[index]; }
    const TQBAppLibrary& at(std::size_t index) const { return FRecords.at(index); }
    auto begin() const { return FRecords.begin(); }
    auto end() const { return FRecords.end(); }

    // The first record of this lower-case file name, or nullptr.
    const TQBAppLibrary* Find(const std::string& fileName) const;
    const TQBAppLibrary& Append(TQBAppLibrary record);
    // Puts a newer build in the place of the record of the same name, which
    // must be there. The library of the old one stays loaded.
    void Replace(TQBAppLibrary record);
    // A file that changed since its build was loaded is loaded anew for new
    // pages (see qbFindOrRegisterApp); libraries are loaded from private copies.
    void SetDevelopment(bool on) { FDevelopment = on; }
    bool Development() const { return FDevelopment; }
    // The last changed file of a name that was tried, so a file that does
    // not load is tried once per change rather than on every init.
    bool TriedBefore(const std::string& fileName, const TFileStamp& stamp);
    // Records whose library did not load or lacks qbLoad.
    std::size_t FailedCount() const { return FFailed; }
    // Forgets everything (start-up listing anew, tests).
    void clear();

private:
    std::vector<TQBAppLibrary> FRecords;
    std::unordered_map<std::string, std::size_t> FIndex;
    std::unordered_map<std::string, TFileStamp> FTried;
    std::size_t FFailed = 0;
    bool FDevelopment = false;
};
extern TAppRegistry AppRegistry;

// Names asked for that give no usable app are recorded up to this many; past
// it they are tried afresh on each init and forgotten again.
inline constexpr std::size_t qbMaxFailedApps = 256;

// Builds of one app that development mode keeps loaded at most. None is ever
// unloaded (a live page may run code of any of them, through any handler it
// holds), so past this a restart is needed to load a newer one.
inline constexpr int qbMaxAppBuilds = 20;

// The file as it is now; nothing when it is missing.
std::optional<TFileStamp> qbFileStamp(const std::filesystem::path& file);

// Local last-write time of the file, to two seconds; 0 when it is missing.
TDateTime qbFileTime(const std::filesystem::path& file);

// A record for one library file of the apps folder, loaded now; one that
// cannot serve says why in its Problem.
TQBAppLibrary qbLoadAppLibrary(const std::filesystem::path& appsFolder, const std::string& fileName);

// Registers the apps present at start-up, in the given listing order,
// reporting each before it loads. What does not load is logged.
void qbLoadAppRegistry(const std::filesystem::path& appsFolder, const std::vector<std::string>& fileNames,
                       const TPrefetchProgress& progress = {});

// An init can only go ahead with a loaded library that exports qbLoad.
struct TAppEntry {
    std::uintptr_t Inst = 0;
    PqbLoad Load = nullptr;
    int Build = 0;           // of the record found
    TFileStamp Stamp{};      // of the record found
    std::string Note{};      // what became of a rebuilt file, for the trace; usually empty
    std::string Name{};      // the app's own, one per record: lower case, without ".so", however a page spells it
    std::string Problem{};   // why it cannot serve and what to do; empty when usable
    bool Usable() const { return Inst > 32 && Load != nullptr; }
};

// The file in apps/ that holds the app of that name.
std::string qbAppFileName(std::string_view appName);
// Whether name can name a library file of the apps folder: a relative path
// without "." or ".." parts, NUL or backslash, each part within the file
// system's name limit and the whole within its path limit.
bool qbUsableAppName(const std::filesystem::path& appsFolder, std::string_view name);

// The record of app name (ignoring case), appended and loaded on first use.
// Never fails, but the entry may be unusable. A name that would reach
// outside the apps folder or can never be a file is neither loaded nor
// recorded. In development mode a file that changed since its record was
// loaded is loaded as the next build, which serves from now on; one that
// does not load, or one past qbMaxAppBuilds, leaves the record as it is,
// and the entry's Note says why. A new record that cannot serve (no file, no
// load, no qbLoad) is logged once, with what to do.
TAppEntry qbFindOrRegisterApp(const std::filesystem::path& appsFolder, std::string_view appName);
