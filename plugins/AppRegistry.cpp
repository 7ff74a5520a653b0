#include "AppRegistry.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include "DynamicLibrary.h"

std::vector<TQBAppDLL> AppRegistry;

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

TQBAppDLL qbLoadAppDLL(const std::filesystem::path& appsFolder, const std::string& fileName)
{
    TQBAppDLL record;
    const auto path = appsFolder / fileName;
    record.DllName = LowerCase(fileName);
    record.DateTime = qbFileTime(path);
    record.Inst = qbLoadLibrary(path);
    record.Load = reinterpret_cast<PqbLoad>(qbGetExport(record.Inst, qbLoadName));
    return record;
}

void qbLoadAppRegistry(const std::filesystem::path& appsFolder, const std::vector<std::string>& fileNames,
                       const TPrefetchProgress& progress)
{
    AppRegistry.assign(fileNames.size(), TQBAppDLL{});
    const int count = static_cast<int>(fileNames.size());
    for (int j = 0; j < count; ++j) {
        auto& record = AppRegistry[static_cast<std::size_t>(j)];
        record = qbLoadAppDLL(appsFolder, fileNames[static_cast<std::size_t>(j)]);
        if (progress) progress(j + 1, count, record.DllName);
    }
}

namespace {
// The name comes from the browser: it may name a sub-folder of apps/, but
// never climb out of it or reach an absolute path.
bool SafeAppName(std::string_view name)
{
    if (name.empty() || name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
    for (const auto& part : std::filesystem::path(name)) {
        const auto text = part.string();
        if (text.empty() || text == "/" || text == "." || text == "..") return false;
    }
    return true;
}
}  // namespace

TAppEntry qbFindOrRegisterApp(const std::filesystem::path& appsFolder, std::string_view appName)
{
    const std::string fileName = std::string(appName) + ".so";
    const std::string key = LowerCase(fileName);
    for (const auto& record : AppRegistry)
        if (record.DllName == key) return {record.Inst, record.Load};
    if (!SafeAppName(appName)) return {};
    AppRegistry.push_back(qbLoadAppDLL(appsFolder, fileName));
    return {AppRegistry.back().Inst, AppRegistry.back().Load};
}
