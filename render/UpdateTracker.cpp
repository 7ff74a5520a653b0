#include "UpdateTracker.h"

#include <unordered_map>
#include <vector>

#include <quibo/Forms.h>

#include "ComponentRegistry.h"
#include "PluginText.h"
#include "StandardClasses.h"

// The lines of one owned component, or the geometry lines of a form, in
// snapshot order.
struct TKeptSegment {
    TComponent* Component = nullptr;
    bool Geometry = false;
    std::vector<std::string> Lines;
    // Whether OnClick was assigned then: pages show it, and assigning an
    // event stamps nothing.
    bool Clicks = false;
    // Set while a new set of lines is built: the old segment whose lines
    // stand unchanged (taken over once compared).
    const TKeptSegment* Unchanged = nullptr;

    const std::vector<std::string>& Text() const { return Unchanged ? Unchanged->Lines : Lines; }
};

struct TKeptLines {
    std::vector<TKeptSegment> Segments;
    // The change clock and the count of changes no component records, when
    // the lines were taken.
    std::uint64_t Clock = 0;
    std::uint64_t Untracked = 0;
    // The update these lines were last sent with (see qbUpdateNumber).
    std::uint64_t Sequence = 0;
};

namespace {
bool Clicks(const TComponent* component)
{
    const auto* control = dynamic_cast<const TControl*>(component);
    return control && control->OnClick;
}

bool ChangedSince(const TComponent* component, std::uint64_t clock)
{
    if (component->ChangeStamp() > clock) return true;
    if (const auto* control = dynamic_cast<const TControl*>(component))
        for (const TControl* parent = control->Parent(); parent; parent = parent->Parent())
            if (parent->ContextStamp() > clock) return true;
    return false;
}

std::shared_ptr<TKeptLines> KeptOf(TComponent* root)
{
    auto* form = dynamic_cast<TForm*>(root);
    return form ? std::static_pointer_cast<TKeptLines>(form->ServerData) : nullptr;
}

void Keep(TComponent* root, std::shared_ptr<TKeptLines> kept)
{
    if (auto* form = dynamic_cast<TForm*>(root)) form->ServerData = std::move(kept);
}

class TBuilder {
public:
    // old: the lines kept before, or nullptr to ask every plug-in.
    explicit TBuilder(const TKeptLines* old) : FOld(old)
    {
        if (!old) return;
        FOldIndex.reserve(old->Segments.size());
        for (const auto& segment : old->Segments)
            if (!segment.Geometry) FOldIndex.emplace(segment.Component, &segment);
    }

    std::shared_ptr<TKeptLines> Build(TComponent* root)
    {
        auto kept = std::make_shared<TKeptLines>();
        kept->Segments.reserve(FOld ? FOld->Segments.size() + 1 : 64);
        Add(root, kept->Segments);
        // Plug-ins may change what they render (timers move to the page):
        // the clock is read after they ran.
        kept->Clock = qbChangeClock();
        kept->Untracked = qbUntrackedChangeCount();
        return kept;
    }

private:
    void Add(TComponent* root, std::vector<TKeptSegment>& segments)
    {
        TSnapshot geometry;
        qbAddGeometryLines(root, geometry);
        segments.push_back({root, true, std::move(geometry), false, nullptr});
        for (int i = 0; i < root->ComponentCount(); ++i) {
            TComponent* component = root->Components(i);
            const std::string className = component->ClassName();
            const TQBVclLibrary* plugin = qbFindVclExact(className);
            if (plugin && plugin->GetMethod) {
                TKeptSegment segment{component, false, {}, Clicks(component), Reusable(component, className)};
                if (!segment.Unchanged) {
                    const TPluginText text(plugin->GetMethod(component));
                    segment.Lines = qbFragmentLines(qbTextOf(text));
                }
                segments.push_back(std::move(segment));
            }
            if (qbIsFormClass(*component)) Add(component, segments);
        }
    }

    const TKeptSegment* Reusable(TComponent* component, const std::string& className) const
    {
        if (!FOld || FOld->Untracked != qbUntrackedChangeCount() || !qbIsStandardClass(className)) return nullptr;
        if (ChangedSince(component, FOld->Clock)) return nullptr;
        const auto found = FOldIndex.find(component);
        if (found == FOldIndex.end() || found->second->Clicks != Clicks(component)) return nullptr;
        return found->second;
    }

    const TKeptLines* FOld;
    std::unordered_map<const TComponent*, const TKeptSegment*> FOldIndex;
};

// Compares old and new positionally, as whole snapshots are compared.
void Compare(const TKeptLines& old, const TKeptLines& now, TUpdateWriter& writer)
{
    const auto& before = old.Segments;
    const auto& after = now.Segments;
    bool aligned = before.size() == after.size();
    for (std::size_t i = 0; aligned && i < after.size(); ++i)
        aligned = after[i].Component == before[i].Component && after[i].Geometry == before[i].Geometry &&
                  after[i].Text().size() == before[i].Lines.size();
    if (aligned) {
        // Same segments, same line counts: only lines asked for again can differ.
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i].Unchanged == &before[i]) continue;
            const auto& lines = after[i].Text();
            for (std::size_t j = 0; j < lines.size(); ++j) writer.Compare(before[i].Lines[j], lines[j]);
        }
        return;
    }
    std::vector<const std::string*> beforeLines, afterLines;
    for (const auto& segment : before)
        for (const auto& line : segment.Lines) beforeLines.push_back(&line);
    for (const auto& segment : after)
        for (const auto& line : segment.Text()) afterLines.push_back(&line);
    const std::size_t n = std::min(beforeLines.size(), afterLines.size());
    for (std::size_t i = 0; i < n; ++i) writer.Compare(*beforeLines[i], *afterLines[i]);
}

// The lines taken over from old become the new set's own.
void TakeOver(TKeptLines& now)
{
    for (auto& segment : now.Segments)
        if (segment.Unchanged) {
            segment.Lines = std::move(const_cast<TKeptSegment*>(segment.Unchanged)->Lines);
            segment.Unchanged = nullptr;
        }
}
}  // namespace

TUpdateBaseline qbUpdateBaseline(TComponent* root)
{
    TUpdateBaseline baseline;
    baseline.Root = root;
    if (!dynamic_cast<TForm*>(root)) {
        baseline.Whole = qbFormToSnapshot(root);
        return baseline;
    }
    baseline.Kept = KeptOf(root);
    if (!baseline.Kept) {
        baseline.Kept = TBuilder(nullptr).Build(root);
        Keep(root, baseline.Kept);
    }
    return baseline;
}

std::string qbUpdateSince(const TUpdateBaseline& baseline, TComponent* root, std::string_view controlName)
{
    TUpdateWriter writer(controlName);
    // The page has what was last sent: a nested request may have sent more
    // than baseline knows of since.
    const std::shared_ptr<TKeptLines> kept = baseline.Root == root ? KeptOf(root) : nullptr;
    if (!kept) {
        // Nothing kept to build on: whole snapshots, compared as ever.
        TSnapshot before = baseline.Whole;
        if (baseline.Kept)
            for (const auto& segment : baseline.Kept->Segments)
                before.insert(before.end(), segment.Lines.begin(), segment.Lines.end());
        const TSnapshot after = qbFormToSnapshot(root);
        Keep(root, nullptr);
        return qbSnapshotToUpdate(before, after, controlName);
    }
    std::shared_ptr<TKeptLines> now;
    try {
        now = TBuilder(kept.get()).Build(root);
    } catch (...) {
        // Whatever a plug-in had half done, the next update asks them all.
        kept->Untracked = ~std::uint64_t{0};
        throw;
    }
    Compare(*kept, *now, writer);
    TakeOver(*now);
    std::string update = writer.TakeText();
    now->Sequence = kept->Sequence + (update.empty() ? 0 : 1);
    Keep(root, std::move(now));
    return update;
}

void qbKeepPageLines(TComponent* root)
{
    if (dynamic_cast<TForm*>(root)) Keep(root, TBuilder(nullptr).Build(root));
}

std::uint64_t qbUpdateNumber(TComponent* root)
{
    const auto kept = KeptOf(root);
    return kept ? kept->Sequence : 0;
}

bool qbChangedSinceKept(const TForm& form, TComponent* root)
{
    const auto kept = KeptOf(root);
    return !kept || form.LastChange() > kept->Clock;
}
