#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// How a shared library's file name ends: plug-ins are "qb<class>.so",
// apps "<app>.so".
inline constexpr std::string_view qbLibrarySuffix = ".so";

// Loads a shared library now; its handle, or 0 when it does not load (and
// the loader's reason in error, for the overload that takes it).
std::uintptr_t qbLoadLibrary(const std::filesystem::path& file);
std::uintptr_t qbLoadLibrary(const std::filesystem::path& file, std::string& error);
// The named export of a loaded library, or nullptr.
void* qbGetExport(std::uintptr_t inst, const char* name);
void qbFreeLibrary(std::uintptr_t inst);

// Loads a private copy of file under a fresh name: the loader hands back the
// library it already has for a name it has seen (or a file it has mapped),
// so a rebuilt file needs a name of its own, and code that runs must not
// change when the file is later rewritten in place. The copy leaves the
// folder as soon as it is loaded. A file cut short (a build still writing
// it) is refused before it is mapped. 0 when it does not load, and why in
// error.
std::uintptr_t qbLoadLibraryCopy(const std::filesystem::path& file, std::string& error);

// File names (no folder) in folder that end in ".so" in any letter case,
// sorted by name without regard to case. Throws when the folder is missing.
std::vector<std::string> qbListLibraries(const std::filesystem::path& folder);
