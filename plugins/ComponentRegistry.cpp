/*
 * Loads the component plug-ins of a folder into VclRegistry, one record per listed library file,
 * and finds a class's plug-in by the file name that class maps to. qbLoadVclRegistry fills one
 * slot per file through qbLoadVclLibrary, which looks up each entry point with qbGetExport.
 * Lookups scan the records in order, and the first match wins. qbReleaseVclRegistry belongs after
 * all lookups: it frees the libraries in reverse order, and the records of freed libraries keep
 * only their names.
 */
#include "ComponentRegistry.h"

#include <quibo/RunningCode.h>

#include "DynamicLibrary.h"
#include "JsonUtil.h"

std::vector<TQBVclLibrary> VclRegistry;

std::string qbPluginFileName(std::string_view className)
{
    // "TButton" gives "qbtbutton.so"; lower-casing the class name is what makes every lookup
    // ignore its letter case.
    return "qb" + LowerCase(className) + std::string(qbLibrarySuffix);
}

namespace {
template <typename T>
T Export(std::uintptr_t inst, const char* name)
{
    return reinterpret_cast<T>(qbGetExport(inst, name));
}

// What the plug-in says of its UI library parts: nothing unless every
// element of its answer is a name.
std::optional<std::vector<std::string>> UiParts(PqbGetParts getParts)
{
    if (!getParts) return std::nullopt;
    char* text = getParts();
    const TJson list = qbParseJsonBounded(text ? text : "", 2);
    // The text is freed right after parsing, before any check, so no early return below leaves it
    // held; a null answer parses as empty text and gives no parts.
    qbFreeText(text);
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> parts;
    for (const TJson& part : list) {
        // One element that is not a string discards the whole list, not just that element.
        if (!part.is_string()) return std::nullopt;
        parts.push_back(part.get<std::string>());
    }
    return parts;
}
}  // namespace

TQBVclLibrary qbLoadVclLibrary(const std::filesystem::path& folder, const std::string& fileName)
{
    TQBVclLibrary record;
    // A library that crashes while it loads is named by the crash report.
    const TRunningCode running("loading " + (folder.filename() / fileName).string());
    record.FileName = LowerCase(fileName);
    // When the file does not load, Inst stays 0 and qbGetExport yields nullptr for every slot
    // below, so UiParts ends up with nothing too.
    record.Inst = qbLoadLibrary(folder / fileName);
    record.GetExtra = Export<PqbGetExtra>(record.Inst, qbGetExtraName);
    record.GetEvent = Export<PqbGetEvent>(record.Inst, qbGetEventName);
    record.GetHead = Export<PqbGetHead>(record.Inst, qbGetHeadName);
    record.GetTail = Export<PqbGetTail>(record.Inst, qbGetTailName);
    record.GetData = Export<PqbGetData>(record.Inst, qbGetDataName);
    record.GetMount = Export<PqbGetMount>(record.Inst, qbGetMountedName);
    record.GetMethod = Export<PqbGetMethod>(record.Inst, qbGetMethodName);
    record.UiParts = UiParts(Export<PqbGetParts>(record.Inst, qbGetPartsName));
    return record;
}

void qbLoadVclRegistry(const std::filesystem::path& folder, const TPrefetchProgress& progress)
{
    const auto files = qbListLibraries(folder);
    VclRegistry.assign(files.size(), TQBVclLibrary{});
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        const std::string& fileName = files[static_cast<std::size_t>(i)];
        // Told before the load: a library that takes the process down while
        // loading has been named.
        if (progress) progress(i + 1, count, LowerCase(fileName));
        VclRegistry[static_cast<std::size_t>(i)] = qbLoadVclLibrary(folder, fileName);
    }
}

const TQBVclLibrary* qbFindVclExact(std::string_view className)
{
    const std::string key = qbPluginFileName(className);
    for (const auto& record : VclRegistry)
        if (record.FileName == key) return &record;
    return nullptr;
}

namespace {
bool FormClassName(std::string_view className)
{
    // Names shorter than five characters are compared whole, so "TFor" is not a form class, while
    // "TFormMain" and "tformx" are.
    return LowerCase(className.substr(0, 5)) == "tform";
}

const TQBVclLibrary* FindForRender(std::string_view className, bool formClass)
{
    const std::string key = qbPluginFileName(className);
    // Built once, on the first call.
    static const std::string formKey = qbPluginFileName("TForm");
    for (const auto& record : VclRegistry)
        if (record.FileName == key || (formClass && record.FileName == formKey)) return &record;
    return nullptr;
}
}  // namespace

const TQBVclLibrary* qbFindVclForRender(std::string_view className)
{
    return FindForRender(className, FormClassName(className));
}

const TQBVclLibrary* qbFindVclForRender(const TObject& object)
{
    return FindForRender(object.ClassName(), qbIsFormClass(object));
}

bool qbIsFormClass(const TObject& object)
{
    return FormClassName(object.ClassName()) || object.InheritsFrom("TForm");
}

void qbReleaseVclRegistry()
{
    for (auto it = VclRegistry.rbegin(); it != VclRegistry.rend(); ++it) {
        if (!it->Inst) continue;
        qbFreeLibrary(it->Inst);
        // The record outlives its library: leave no dangling entry points.
        TQBVclLibrary released;
        released.FileName = std::move(it->FileName);
        *it = std::move(released);
    }
}
