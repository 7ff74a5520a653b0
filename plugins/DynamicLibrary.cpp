#include "DynamicLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <quibo/Classes.h>

std::uintptr_t qbLoadLibrary(const std::filesystem::path& file)
{
    // Resolve everything now: a library with missing symbols is refused here
    // rather than failing in the middle of a request.
    return reinterpret_cast<std::uintptr_t>(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
}

std::uintptr_t qbLoadLibrary(const std::filesystem::path& file, std::string& error)
{
    const std::uintptr_t inst = qbLoadLibrary(file);
    if (!inst) {
        const char* reason = dlerror();
        error = reason ? reason : "it does not load";
    }
    return inst;
}

void* qbGetExport(std::uintptr_t inst, const char* name)
{
    return inst ? dlsym(reinterpret_cast<void*>(inst), name) : nullptr;
}

void qbFreeLibrary(std::uintptr_t inst)
{
    if (inst) dlclose(reinterpret_cast<void*>(inst));
}

namespace {
// Whether every part the ELF headers name lies inside the file: the
// section headers come last, so a file still being written fails here.
bool WholeElfFile(const std::filesystem::path& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr header{};
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || !in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::string_view(reinterpret_cast<const char*>(header.e_ident), SELFMAG) != ELFMAG ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        error = "not a 64-bit ELF file";
        return false;
    }
    const auto within = [size](std::uint64_t offset, std::uint64_t length) {
        return offset <= size && length <= size - offset;
    };
    bool whole = within(header.e_phoff, std::uint64_t(header.e_phnum) * header.e_phentsize) &&
                 within(header.e_shoff, std::uint64_t(header.e_shnum) * header.e_shentsize);
    for (int i = 0; whole && i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + std::uint64_t(i) * header.e_phentsize));
        whole = in.read(reinterpret_cast<char*>(&segment), sizeof segment) &&
                (segment.p_type != PT_LOAD || within(segment.p_offset, segment.p_filesz));
    }
    if (!whole) error = "the file is cut short (still being written?)";
    return whole;
}
}  // namespace

std::uintptr_t qbLoadLibraryCopy(const std::filesystem::path& file, std::string& error)
{
    // Beside the file, where libraries may be mapped; the name does not end
    // in ".so", so a copy left by a crash is never taken for an app.
    std::string copy = (file.parent_path() / ("." + file.filename().string() + ".load-XXXXXX")).string();
    const int fd = mkstemp(copy.data());
    if (fd < 0) {
        error = "cannot make a copy beside " + file.string();
        return 0;
    }
    close(fd);
    std::uintptr_t inst = 0;
    std::error_code ec;
    if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
        error = "cannot copy " + file.string() + ": " + ec.message();
    } else if (WholeElfFile(copy, error)) {
        inst = qbLoadLibrary(copy, error);
    }
    unlink(copy.c_str());
    return inst;
}

std::vector<std::string> qbListLibraries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.size() < qbLibrarySuffix.size()) continue;
        if (LowerCase(name.substr(name.size() - qbLibrarySuffix.size())) == qbLibrarySuffix) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto la = LowerCase(a), lb = LowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}
