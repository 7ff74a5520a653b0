#pragma once
// Update replies that cost what changed. The update lines of a form are kept
// with it, as keyed hashes, from one reply to the next; the next reply asks
// plug-ins again only for components changed since (or whose parent's
// visibility or enabling changed, or whose OnClick was assigned or cleared)
// and compares those with the kept lines. The result is the one
// qbSnapshotToUpdate gives for snapshots taken at the two replies.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Component.h>

class TForm;

#include "Snapshot.h"

struct TKeptLines;

// What an event compares its reply with: the lines kept with the form, or
// the hashes of a whole snapshot where the root keeps none.
struct TUpdateBaseline {
    TComponent* Root = nullptr;
    std::shared_ptr<TKeptLines> Kept;
    std::vector<std::uint64_t> Whole;
};

// Before an event: the lines kept since the last reply, taken now where
// there are none yet. Throws as qbFormToSnapshot does.
TUpdateBaseline qbUpdateBaseline(TComponent* root);

// After the event: the changed lines since the lines kept now (which a
// nested request may have moved on from baseline's), as qbSnapshotToUpdate
// joins them; the lines now are kept for the next reply, and an update that
// is not empty is numbered. After a failure the kept lines stand, and the
// next update asks every plug-in again.
std::string qbUpdateSince(const TUpdateBaseline& baseline, TComponent* root, std::string_view controlName);

// The whole page of root went out: its lines are kept as the page shows
// them, and the updates after it are numbered from 1.
void qbKeepPageLines(TComponent* root);
// The number of the last update that was not empty taken from root's kept
// lines (0 for none since its page went out). A page applies its updates in
// this order.
std::uint64_t qbUpdateNumber(TComponent* root);
// Whether form (root, or a form inside it) changed after root's lines were
// kept; true where none are.
bool qbChangedSinceKept(const TForm& form, TComponent* root);
