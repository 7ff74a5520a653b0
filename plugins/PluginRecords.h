#pragma once
// What the server keeps of each plug-in library it loaded.
#include <cstdint>
#include <string>

#include <quibo/Plugin.h>
#include <quibo/SysUtils.h>

// A component plug-in (vcls/qb<class>.so). Inst is 0 and every slot empty
// when the file did not load; a slot is empty when its export is missing.
struct TQBVclDLL {
    std::string DllName;  // lower-case file name, no folder
    std::uintptr_t Inst = 0;
    PqbGetExtra GetExtra = nullptr;
    PqbGetEvent GetEvent = nullptr;
    PqbGetHead GetHead = nullptr;
    PqbGetTail GetTail = nullptr;
    PqbGetData GetData = nullptr;
    PqbGetMount GetMount = nullptr;  // the export qbGetMounted
    PqbGetMethod GetMethod = nullptr;
};

// An app plug-in (apps/<name>.so).
struct TQBAppDLL {
    std::string DllName;   // lower-case file name, no folder
    TDateTime DateTime = 0;  // local last-write time when registered; 0 when missing
    std::uintptr_t Inst = 0;
    PqbLoad Load = nullptr;
};
