#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Loads a shared library now; its handle, or 0 when it does not load.
std::uintptr_t qbLoadLibrary(const std::filesystem::path& file);
// The named export of a loaded library, or nullptr.
void* qbGetExport(std::uintptr_t inst, const char* name);
void qbFreeLibrary(std::uintptr_t inst);

// File names (no folder) in folder that end in ".so" in any letter case,
// sorted by name without regard to case. Throws when the folder is missing.
std::vector<std::string> qbListLibraries(const std::filesystem::path& folder);
