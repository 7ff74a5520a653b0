#pragma once
// The component plug-ins of vcls/, loaded once at start-up and fixed from
// then on; page builds and events look controls' plug-ins up here.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PluginRecords.h"

// In folder listing order.
extern std::vector<TQBVclLibrary> VclRegistry;

// "qb" + class name + ".so", lower-cased as a whole.
std::string qbPluginFileName(std::string_view className);

// Loads one file of the folder into a record; a file that does not load
// keeps its name, Inst 0 and empty slots.
TQBVclLibrary qbLoadVclLibrary(const std::filesystem::path& folder, const std::string& fileName);

// Fills the registry with every library of folder, in listing order, and
// reports (index + 1, count, FileName) before loading each. Throws when the
// folder is missing, leaving the registry empty.
using TPrefetchProgress = std::function<void(int position, int count, const std::string& fileName)>;
void qbLoadVclRegistry(const std::filesystem::path& folder, const TPrefetchProgress& progress = {});

// The plug-in of a class by its file name alone.
const TQBVclLibrary* qbFindVclExact(std::string_view className);
// The same, but "qbtform.so" also serves every class whose name begins with
// "TForm"; the first record matching either way wins.
const TQBVclLibrary* qbFindVclForRender(std::string_view className);
// The same for a live object, whose class also counts as a form class when
// it descends from TForm, whatever its name.
const TQBVclLibrary* qbFindVclForRender(const TObject& object);

// Whether an object is drawn and tracked as a form inside its owner's page:
// its class name begins with "TForm" or its class descends from TForm.
bool qbIsFormClass(const TObject& object);

// Unloads the libraries from the last record to the first.
void qbReleaseVclRegistry();
