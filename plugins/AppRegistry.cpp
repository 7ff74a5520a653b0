#include "AppRegistry.h"

#include <limits.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

#include <quibo/RunningCode.h>

#include "DynamicLibrary.h"
#include "LogLine.h"

TAppRegistry AppRegistry;

namespace {
bool Usable(const TQBAppLibrary& record)
{
    return TAppEntry{record.Inst, record.Load}.Usable();
}
}  // namespace

const TQBAppLibrary* TAppRegistry::Find(const std::string& fileName) const
{
    const auto it = FIndex.find(fileName);
    return it == FIndex.end() ? nullptr : &FRecords[it->second];
}

const TQBAppLibrary& TAppRegistry::Append(TQBAppLibrary record)
{
    if (!Usable(record)) ++FFailed;
    // The first record of a name is the one found, as a scan would.
    FIndex.try_emplace(record.FileName, FRecords.size());
    FRecords.push_back(std::move(record));
    return FRecords.back();
}

void TAppRegistry::Replace(TQBAppLibrary record)
{
    const auto it = FIndex.find(record.FileName);
    if (it == FIndex.end()) throw std::logic_error("no app record " + record.FileName + " to replace");
    TQBAppLibrary& old = FRecords[it->second];
    FFailed = FFailed - (Usable(old) ? 0 : 1) + (Usable(record) ? 0 : 1);
    old = std::move(record);
}

bool TAppRegistry::TriedBefore(const std::string& fileName, const TFileStamp& stamp)
{
    auto [it, added] = FTried.try_emplace(fileName, stamp);
    if (!added && it->second == stamp) return true;
    it->second = stamp;
    return false;
}

void TAppRegistry::clear()
{
    FRecords.clear();
    FIndex.clear();
    FTried.clear();
    FFailed = 0;
}

std::optional<TFileStamp> qbFileStamp(const std::filesystem::path& file)
{
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return TFileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

TDateTime qbFileTime(const std::filesystem::path& file)
{
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    std::tm local{};
    if (!localtime_r(&info.st_mtime, &local)) return 0;
    // The file-date format counts seconds in steps of two.
    using namespace std::chrono;
    const sys_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    const auto days = (day - sys_days{1899y / December / 30}).count();
    const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec / 2 * 2;
    return static_cast<TDateTime>(days) + seconds / 86400.0;
}

namespace {
// What keeps the app of that file from serving, said so that its author
// knows what to do.
std::string ProblemOf(const std::filesystem::path& path, bool present, std::uintptr_t inst, const std::string& error)
{
    const std::string app = "app \"" + path.stem().string() + "\": ";
    if (!present)
        return app + "there is no " + path.string() +
               "; build the app into that folder (quibo_add_app; --apps names another) or check the page's address";
    if (!inst)
        return app + path.string() + " does not load: " + error +
               "; rebuild it against this server's SDK and link every library it needs";
    return app + path.string() +
           " exports no qbLoad; define QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication*, TScreen*) in it";
}
}  // namespace

TQBAppLibrary qbLoadAppLibrary(const std::filesystem::path& appsFolder, const std::string& fileName)
{
    TQBAppLibrary record;
    const auto path = appsFolder / fileName;
    // A library that crashes while it loads is named by the crash report.
    const TRunningCode running("loading " + (appsFolder.filename() / fileName).string());
    record.FileName = LowerCase(fileName);
    record.DateTime = qbFileTime(path);
    const auto stamp = qbFileStamp(path);
    record.Stamp = stamp.value_or(TFileStamp{});
    std::string error;
    if (stamp) record.Inst = AppRegistry.Development() ? qbLoadLibraryCopy(path, error) : qbLoadLibrary(path, error);
    record.Load = reinterpret_cast<PqbLoad>(qbGetExport(record.Inst, qbLoadName));
    if (!Usable(record)) record.Problem = ProblemOf(path, stamp.has_value(), record.Inst, error);
    return record;
}

namespace {
TAppEntry EntryOf(const TQBAppLibrary& record, std::string note = {})
{
    std::string name = record.FileName;
    if (name.ends_with(qbLibrarySuffix)) name.resize(name.size() - qbLibrarySuffix.size());
    return {record.Inst, record.Load, record.Build, record.Stamp, std::move(note), std::move(name), record.Problem};
}

// Development mode: the record's file was rebuilt when its stamp changed.
TAppEntry CurrentBuild(const std::filesystem::path& appsFolder, const std::string& fileName, const TQBAppLibrary& current)
{
    const auto path = appsFolder / fileName;
    const auto stamp = qbFileStamp(path);
    // A missing file is most likely being linked anew: the last build serves.
    // A name that never loaded is tried again once its file changes.
    if (!stamp || *stamp == current.Stamp || AppRegistry.TriedBefore(current.FileName, *stamp)) return EntryOf(current);
    const std::string name = (appsFolder.filename() / fileName).string();
    if (current.Build >= qbMaxAppBuilds)
        return EntryOf(current, name + " was rebuilt, but " + std::to_string(qbMaxAppBuilds) +
                                    " builds of it are loaded already: new pages keep build " +
                                    std::to_string(current.Build) + " until the server restarts");
    TQBAppLibrary record;
    record.FileName = current.FileName;
    record.DateTime = qbFileTime(path);
    record.Stamp = *stamp;
    // A name that never loaded gets its first build.
    const bool loaded = TAppEntry{current.Inst, current.Load}.Usable();
    record.Build = loaded ? current.Build + 1 : 1;
    std::string error;
    {
        const TRunningCode running("loading " + name);
        record.Inst = qbLoadLibraryCopy(path, error);
    }
    record.Load = reinterpret_cast<PqbLoad>(qbGetExport(record.Inst, qbLoadName));
    if (!TAppEntry{record.Inst, record.Load}.Usable()) {
        qbFreeLibrary(record.Inst);
        std::string note = name + " changed, but the new file " +
                           (error.empty() ? std::string("exports no qbLoad") : "does not load: " + error) +
                           (loaded ? "; new pages keep build " + std::to_string(current.Build) : std::string());
        // Each change of the file is tried once, so this is said once per change.
        qbLog(ELogLevel::Warning, note);
        return EntryOf(current, std::move(note));
    }
    AppRegistry.Replace(record);
    return EntryOf(record, name + (loaded ? " was rebuilt: build " : " was built: build ") + std::to_string(record.Build) +
                               " serves new pages");
}
}  // namespace

void qbLoadAppRegistry(const std::filesystem::path& appsFolder, const std::vector<std::string>& fileNames,
                       const TPrefetchProgress& progress)
{
    AppRegistry.clear();
    const int count = static_cast<int>(fileNames.size());
    for (int j = 0; j < count; ++j) {
        const std::string& fileName = fileNames[static_cast<std::size_t>(j)];
        // Told before the load: a library that takes the process down while
        // loading has been named.
        if (progress) progress(j + 1, count, LowerCase(fileName));
        const TQBAppLibrary& record = AppRegistry.Append(qbLoadAppLibrary(appsFolder, fileName));
        if (!record.Problem.empty()) qbLog(ELogLevel::Warning, record.Problem);
    }
}

bool qbUsableAppName(const std::filesystem::path& appsFolder, std::string_view name)
{
    // The name comes from the browser: it may name a sub-folder of apps/, but
    // never climb out of it or reach an absolute path, and it must fit the
    // file system's limits once ".so" is added.
    if (name.empty() || name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
    if (appsFolder.native().size() + 1 + name.size() + 3 >= PATH_MAX) return false;
    const std::filesystem::path path(name);
    for (const auto& part : path) {
        const auto& text = part.native();
        if (text.empty() || text == "/" || text == "." || text == "..") return false;
        if (text.size() > NAME_MAX) return false;
    }
    return path.filename().native().size() + qbLibrarySuffix.size() <= NAME_MAX;
}

std::string qbAppFileName(std::string_view appName)
{
    return std::string(appName) + std::string(qbLibrarySuffix);
}

TAppEntry qbFindOrRegisterApp(const std::filesystem::path& appsFolder, std::string_view appName)
{
    if (!qbUsableAppName(appsFolder, appName)) return {};
    const std::string fileName = qbAppFileName(appName);
    if (const TQBAppLibrary* record = AppRegistry.Find(LowerCase(fileName)))
        return AppRegistry.Development() ? CurrentBuild(appsFolder, fileName, *record) : EntryOf(*record);
    TQBAppLibrary record = qbLoadAppLibrary(appsFolder, fileName);
    const TAppEntry entry = EntryOf(record);
    if (!entry.Usable() && AppRegistry.FailedCount() >= qbMaxFailedApps) {
        // Not kept, so not held either; the page may still be told why.
        qbFreeLibrary(record.Inst);
        TAppEntry unkept;
        unkept.Problem = entry.Problem;
        return unkept;
    }
    // Recorded names are answered from the record from now on, so each is
    // logged once, and the names a client can make us log are bounded.
    if (!entry.Problem.empty()) qbLog(ELogLevel::Warning, entry.Problem);
    AppRegistry.Append(std::move(record));
    return entry;
}
