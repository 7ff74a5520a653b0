#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <algorithm>

#include <quibo/Classes.h>

std::uintptr_t qbLoadLibrary(const std::filesystem::path& file)
{
    // Resolve everything now: a library with missing symbols is refused here
    // rather than failing in the middle of a request.
    return reinterpret_cast<std::uintptr_t>(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* qbGetExport(std::uintptr_t inst, const char* name)
{
    return inst ? dlsym(reinterpret_cast<void*>(inst), name) : nullptr;
}

void qbFreeLibrary(std::uintptr_t inst)
{
    if (inst) dlclose(reinterpret_cast<void*>(inst));
}

std::vector<std::string> qbListLibraries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.size() < 3) continue;
        if (LowerCase(name.substr(name.size() - 3)) == ".so") names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto la = LowerCase(a), lb = LowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}
