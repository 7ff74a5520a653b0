#pragma once
// Update replies that cost what changed. The update lines of a form are kept
// with it from one reply to the next; the next reply asks plug-ins again only
// for components changed since (or whose parent's visibility or enabling
// changed, or whose OnClick was assigned or cleared) and compares those with
// the kept lines. The result is the one
// qbSnapshotToUpdate gives for snapshots taken at the two replies.
#include <memory>
#include <string>
#include <string_view>

#include <quibo/Component.h>

#include "Snapshot.h"

struct TKeptLines;

// What an event compares its reply with: the lines kept with the form, or
// a whole snapshot where the root keeps none.
struct TUpdateBaseline {
    TComponent* Root = nullptr;
    std::shared_ptr<TKeptLines> Kept;
    TSnapshot Whole;
};

// Before an event: the lines kept since the last reply, taken now where
// there are none yet. Throws as qbFormToSnapshot does.
TUpdateBaseline qbUpdateBaseline(TComponent* root);

// After the event: the changed lines since baseline, as qbSnapshotToUpdate
// joins them; the lines now are kept for the next reply. A failure drops the
// kept lines, so the next event starts from a whole snapshot again.
std::string qbUpdateSince(const TUpdateBaseline& baseline, TComponent* root, std::string_view controlName);
