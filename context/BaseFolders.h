#pragma once
// Where the server finds what it runs. The base folder is the author's or
// operator's: apps/, config.json, upload/, the downloadable files, the
// working folder. The component plug-ins (vcls/) and browser resources
// (dist/) come from the base folder when it has them, else from the
// server's own folder, so that one install serves any number of them.
#include <filesystem>
#include <optional>
#include <string>

struct TBaseFolders {
    std::filesystem::path Base, Vcls, Dist;

    // Everything in one folder, as a build or an install lays it out.
    static TBaseFolders Whole(const std::filesystem::path& folder)
    {
        return {folder, folder / "vcls", folder / "dist"};
    }
};

// serverFolder: the folder of the server program; base: --base as given,
// relative to the working folder; without it everything is in serverFolder.
TBaseFolders qbBaseFolders(const std::filesystem::path& serverFolder, const std::optional<std::string>& base);

// Why the server cannot run from these folders; empty when it can.
std::string qbBaseFoldersProblem(const TBaseFolders& folders);
// What will not work although the server runs: pages that cannot load the
// browser resources or the page runtime from it (an author's dist/ copied
// from an older server, say). Empty when nothing is missing.
std::string qbBaseFoldersWarning(const TBaseFolders& folders);
