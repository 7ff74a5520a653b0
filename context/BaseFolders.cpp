/*
 * Resolves where the server's files live from --base and --apps, then checks the result.
 * qbBaseFolders starts from one whole layout rooted at the base (or the server folder). Only when
 * a base is given, it falls back to the server folder for any vcls/, dist/ or favicon.ico the base
 * lacks, and --apps replaces the apps folder. qbBaseFoldersProblem and qbBaseFoldersWarning each
 * return text for the first gap they find, and empty text when nothing is missing.
 */
#include "BaseFolders.h"

namespace fs = std::filesystem;

namespace {
fs::path Absolute(const std::string& given)
{
    // A relative path is taken against the working folder and normalised, so "site/../data"
    // becomes the working folder's data.
    std::error_code ignored;
    return fs::absolute(fs::path(given), ignored).lexically_normal();
}
}  // namespace

TBaseFolders qbBaseFolders(const fs::path& serverFolder, const std::optional<std::string>& base,
                           const std::optional<std::string>& apps)
{
    TBaseFolders folders = TBaseFolders::Whole(base ? Absolute(*base) : serverFolder);
    if (base) {
        std::error_code ignored;
        // Example: --base=site with site/dist present but site/vcls missing keeps site/dist and
        // takes vcls from serverFolder/vcls.
        for (auto [own, shared] : {std::pair{&folders.Vcls, "vcls"}, std::pair{&folders.Dist, "dist"}})
            if (!fs::is_directory(*own, ignored)) *own = serverFolder / shared;
        if (!fs::is_regular_file(folders.Favicon, ignored)) folders.Favicon = serverFolder / "favicon.ico";
    }
    if (apps) folders.Apps = Absolute(*apps);
    return folders;
}

std::string qbBaseFoldersProblem(const TBaseFolders& folders)
{
    std::error_code ignored;
    if (!fs::is_directory(folders.Base, ignored)) return "the base folder " + folders.Base.string() + " is no folder";
    // An apps folder left at the base's apps/ is not checked, so a base without apps/ yet still
    // passes; only a folder named by --apps must exist.
    if (folders.Apps != folders.Base / "apps" && !fs::is_directory(folders.Apps, ignored))
        return "the apps folder " + folders.Apps.string() + " is no folder (build the app first, or fix --apps)";
    if (!fs::is_directory(folders.Vcls, ignored))
        return "prefetch failed: no component plug-ins, " + folders.Vcls.string() +
               " is missing (run an installed or built server, whose folder holds vcls/, or give --base a folder with vcls/)";
    return {};
}

std::string qbBaseFoldersWarning(const TBaseFolders& folders)
{
    std::error_code ignored;
    if (!fs::is_directory(folders.Dist, ignored))
        return "no browser resources: " + folders.Dist.string() +
               " is missing; pages that take them from this server will not show";
    // Only the first missing runtime file is named: quibo.css is reported only once quibo.js is
    // there.
    for (const char* runtime : {"quibo.js", "quibo.css"})
        if (!fs::is_regular_file(folders.Dist / runtime, ignored))
            return "no page runtime: " + (folders.Dist / runtime).string() +
                   " is missing; no page will start (copy quibo.js and quibo.css from the dist/ of this server's build or install)";
    return {};
}
