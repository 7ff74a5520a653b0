#pragma once
// Update snapshots: the script lines that set a form's page state, taken
// before and after an event and compared line by line.
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Component.h>

using TSnapshot = std::vector<std::string>;

// The root's geometry lines (outer size), then the update lines of every
// owned component's plug-in, and the snapshot of every owned form, in
// ownership order. Throws when a plug-in's lines are no JSON array.
TSnapshot qbFormToSnapshot(TComponent* root);

// The changed lines, in snapshot order, joined with nothing between them.
// Only positions both snapshots have are compared; a line that sets the
// text member of the named control (the one being typed in) is left out.
std::string qbSnapshotToUpdate(const TSnapshot& before, const TSnapshot& after, std::string_view controlName);
