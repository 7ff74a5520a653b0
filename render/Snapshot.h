#pragma once
// Update snapshots: the script lines that set a form's page state, taken
// before and after an event and compared line by line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Component.h>

using TSnapshot = std::vector<std::string>;

// The root's geometry lines (outer size), then the update lines of every
// owned component's plug-in, and the snapshot of every owned form
// (qbIsFormClass), in ownership order. Throws when a plug-in's lines are no
// JSON array.
TSnapshot qbFormToSnapshot(TComponent* root);

// The changed lines, in snapshot order, joined with nothing between them.
// Only positions both snapshots have are compared; a line that sets the
// text member of the named control (the one being typed in) is left out.
std::string qbSnapshotToUpdate(const TSnapshot& before, const TSnapshot& after, std::string_view controlName);

// The three geometry lines a snapshot starts a form with.
void qbAddGeometryLines(TComponent* root, TSnapshot& lines);

// A form's width or height as its page member holds it: pixels, or "auto"
// where the form's Align gives it the extent of what holds it (for the
// form of the page, the browser window).
std::string qbFormExtent(const TComponent* form, bool width, int pixels);

// Gathers the changed lines of an update, one pair of lines at a time.
class TUpdateWriter {
public:
    explicit TUpdateWriter(std::string_view controlName);
    void Compare(const std::string& before, const std::string& after)
    {
        if (before != after) Changed(after);
    }
    // The same, for lines kept as hashes.
    void Compare(std::uint64_t before, std::uint64_t after, const std::string& afterText)
    {
        if (before != after) Changed(afterText);
    }
    std::string TakeText() { return std::move(FText); }

private:
    void Changed(const std::string& after);
    std::string FTyped;
    std::string FText;
};
