#pragma once
// What the server keeps of each plug-in library it loaded.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <quibo/Plugin.h>
#include <quibo/SysUtils.h>

// A component plug-in (vcls/qb<class>.so). Inst is 0 and every slot empty
// when the file did not load; a slot is empty when its export is missing.
struct TQBVclLibrary {
    std::string FileName;  // lower-case file name, no folder
    std::uintptr_t Inst = 0;
    PqbGetExtra GetExtra = nullptr;
    PqbGetEvent GetEvent = nullptr;
    PqbGetHead GetHead = nullptr;
    PqbGetTail GetTail = nullptr;
    PqbGetData GetData = nullptr;
    PqbGetMount GetMount = nullptr;  // the export qbGetMounted
    PqbGetMethod GetMethod = nullptr;
    // The UI library parts its controls use, read once at load; none when
    // the plug-in does not say (or says it in no readable form).
    std::optional<std::vector<std::string>> UiParts;
};

// What tells one build of a file from another: a rebuild writes a new file
// (another inode) or rewrites it (another size or time).
struct TFileStamp {
    std::uint64_t Device = 0, Inode = 0, Size = 0;
    std::int64_t Seconds = 0, Nanoseconds = 0;  // last write
    bool operator==(const TFileStamp&) const = default;
};

// An app plug-in (apps/<name>.so).
struct TQBAppLibrary {
    std::string FileName;   // lower-case file name, no folder
    TDateTime DateTime = 0;  // local last-write time when registered; 0 when missing
    std::uintptr_t Inst = 0;
    PqbLoad Load = nullptr;
    TFileStamp Stamp;      // the file as it was loaded
    int Build = 1;         // one more for each rebuilt file loaded in development mode
    std::string Problem;   // why it cannot serve and what to do; empty when it can
};
