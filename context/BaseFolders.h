#pragma once
// Where the server finds what it runs. The base folder is the author's or
// operator's: apps/, config.json, upload/, the downloadable files, the
// working folder. The component plug-ins (vcls/), browser resources (dist/)
// and favicon.ico come from the base folder when it has them, else from the
// server's own folder, so that one install serves any number of them. The
// app libraries may come from a folder of their own (an author's build
// tree), so that the base folder holds only data.
#include <filesystem>
#include <optional>
#include <string>

struct TBaseFolders {
    std::filesystem::path Base, Vcls, Dist, Apps, Favicon;

    // Everything in one folder, as a build or an install lays it out.
    static TBaseFolders Whole(const std::filesystem::path& folder)
    {
        return {folder, folder / "vcls", folder / "dist", folder / "apps", folder / "favicon.ico"};
    }
};

// serverFolder: the folder of the server program; base and apps: --base and
// --apps as given, relative to the working folder; without them everything
// is in serverFolder, and the apps in the base folder's apps/.
TBaseFolders qbBaseFolders(const std::filesystem::path& serverFolder, const std::optional<std::string>& base,
                           const std::optional<std::string>& apps = std::nullopt);

// Why the server cannot run from these folders; empty when it can.
std::string qbBaseFoldersProblem(const TBaseFolders& folders);
// What will not work although the server runs: pages that cannot load the
// browser resources or the page runtime from it (an author's dist/ copied
// from an older server, say). Empty when nothing is missing.
std::string qbBaseFoldersWarning(const TBaseFolders& folders);
