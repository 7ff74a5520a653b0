#pragma once
// One start for both runners, the console window and headless: each builds
// the form on its own loop, and this sets it up from the command line the
// same way in either.
#include <optional>
#include <string>
#include <vector>

#include "BaseFolders.h"

class TMainForm;

// What the command line asks of a run, whichever runner takes it.
struct TServerStart {
    TBaseFolders Folders;
    std::vector<std::string> Positional;  // port, left, top, width, height
    bool Debug = false;                   // tracing on from the start
    std::optional<std::string> Node;      // --node=N, as written
    bool Dev = false;                     // --dev: rebuilt apps serve new pages
};

// Hands the form the start's options, adds the "listening on port N" line
// (for whoever started us) to what its view changes already do, and creates
// it.
void qbCreateMainForm(TMainForm& form, const TServerStart& start);
