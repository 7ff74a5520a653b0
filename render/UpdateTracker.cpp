#include "UpdateTracker.h"

#include <unordered_map>
#include <vector>

#include <quibo/Forms.h>

#include "ComponentRegistry.h"
#include "LineHash.h"
#include "PluginText.h"
#include "StandardClasses.h"

// The lines of one owned component, or the geometry lines of a form: a run
// of the hashes, in snapshot order.
struct TKeptSegment {
    TComponent* Component = nullptr;
    std::uint32_t First = 0, Count = 0;
    bool Geometry = false;
    // Whether OnClick was assigned then: pages show it, and assigning an
    // event stamps nothing.
    bool Clicks = false;
};

struct TKeptLines {
    std::vector<TKeptSegment> Segments;
    std::vector<std::uint64_t> Hashes;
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

// The hash of every line a plug-in gives, and the line itself where the
// caller may need to send it.
class THashSink final : public TStringLineSink {
public:
    THashSink(std::vector<std::uint64_t>& hashes, std::vector<std::string>* texts) : FHashes(hashes), FTexts(texts) {}
    void Line(std::string_view line) override
    {
        FHashes.push_back(qbLineHash(line));
        if (FTexts) FTexts->emplace_back(line);
    }

private:
    std::vector<std::uint64_t>& FHashes;
    std::vector<std::string>* FTexts;
};

class TBuilder {
public:
    // old: the lines kept before, or nullptr to ask every plug-in. texts:
    // where the lines of the plug-ins asked go (in order), or nullptr.
    TBuilder(const TKeptLines* old, std::vector<std::string>* texts) : FOld(old), FTexts(texts) {}

    std::shared_ptr<TKeptLines> Build(TComponent* root)
    {
        auto kept = std::make_shared<TKeptLines>();
        FKept = kept.get();
        kept->Segments.reserve(FOld ? FOld->Segments.size() + 1 : 64);
        if (FOld) kept->Hashes.reserve(FOld->Hashes.size());
        Add(root);
        // Kept for the session's life: no room to spare.
        kept->Segments.shrink_to_fit();
        kept->Hashes.shrink_to_fit();
        // Plug-ins may change what they render (timers move to the page):
        // the clock is read after they ran.
        kept->Clock = qbChangeClock();
        kept->Untracked = qbUntrackedChangeCount();
        return kept;
    }

    // Per new segment: the old one whose lines it took unchanged, or nullptr
    // where its plug-in was asked (its lines are next in texts).
    const std::vector<const TKeptSegment*>& Reused() const { return FReused; }

private:
    void Add(TComponent* root)
    {
        TSnapshot geometry;
        qbAddGeometryLines(root, geometry);
        TKeptSegment& segment = Open(root, true, false);
        for (const auto& line : geometry) {
            FKept->Hashes.push_back(qbLineHash(line));
            if (FTexts) FTexts->push_back(line);
        }
        Close(segment, nullptr);
        for (int i = 0; i < root->ComponentCount(); ++i) {
            TComponent* component = root->Components(i);
            const std::string className = component->ClassName();
            const TQBVclLibrary* plugin = qbFindVclExact(className);
            if (plugin && plugin->GetMethod) {
                TKeptSegment& own = Open(component, false, Clicks(component));
                const TKeptSegment* unchanged = Reusable(component, className, own.Clicks);
                if (unchanged) {
                    const auto first = FOld->Hashes.begin() + unchanged->First;
                    FKept->Hashes.insert(FKept->Hashes.end(), first, first + unchanged->Count);
                } else {
                    AddPluginLines(plugin->GetMethod(component));
                }
                Close(own, unchanged);
            }
            if (qbIsFormClass(*component)) Add(component);
        }
    }

    void AddPluginLines(char* fragment)
    {
        const TPluginText text(fragment);
        const std::size_t hashes = FKept->Hashes.size(), texts = FTexts ? FTexts->size() : 0;
        THashSink sink(FKept->Hashes, FTexts);
        if (qbReadStringLines(qbTextOf(text), sink)) return;
        // Anything but plain string lines: taken back and read whole.
        FKept->Hashes.resize(hashes);
        if (FTexts) FTexts->resize(texts);
        for (const auto& line : qbFragmentLinesByDom(qbTextOf(text))) sink.Line(line);
    }

    TKeptSegment& Open(TComponent* component, bool geometry, bool clicks)
    {
        auto& segment = FKept->Segments.emplace_back();
        segment.Component = component;
        segment.First = static_cast<std::uint32_t>(FKept->Hashes.size());
        segment.Geometry = geometry;
        segment.Clicks = clicks;
        return segment;
    }

    void Close(TKeptSegment& segment, const TKeptSegment* unchanged)
    {
        segment.Count = static_cast<std::uint32_t>(FKept->Hashes.size() - segment.First);
        FReused.push_back(unchanged);
    }

    const TKeptSegment* Reusable(TComponent* component, const std::string& className, bool clicks)
    {
        if (!FOld) return nullptr;
        // Looked up first: each lookup moves on in the old segments.
        const TKeptSegment* found = OldSegmentOf(component);
        if (!found || found->Clicks != clicks) return nullptr;
        if (FOld->Untracked != qbUntrackedChangeCount() || !qbIsStandardClass(className)) return nullptr;
        return ChangedSince(component, FOld->Clock) ? nullptr : found;
    }

    // The old segment of a component: mostly the next one in order, as
    // forms seldom add or remove components; looked up otherwise.
    const TKeptSegment* OldSegmentOf(const TComponent* component)
    {
        const auto& segments = FOld->Segments;
        while (FNextOld < segments.size() && segments[FNextOld].Geometry) ++FNextOld;
        if (FNextOld < segments.size() && segments[FNextOld].Component == component) return &segments[FNextOld++];
        if (FOldIndex.empty()) {
            FOldIndex.reserve(segments.size());
            for (const auto& segment : segments)
                if (!segment.Geometry) FOldIndex.emplace(segment.Component, &segment);
        }
        const auto found = FOldIndex.find(component);
        if (found == FOldIndex.end()) return nullptr;
        FNextOld = static_cast<std::size_t>(found->second - segments.data()) + 1;
        return found->second;
    }

    const TKeptLines* FOld;
    std::vector<std::string>* FTexts;
    TKeptLines* FKept = nullptr;
    std::vector<const TKeptSegment*> FReused;
    std::size_t FNextOld = 0;
    std::unordered_map<const TComponent*, const TKeptSegment*> FOldIndex;
};

bool Aligned(const TKeptLines& old, const TKeptLines& now)
{
    if (old.Segments.size() != now.Segments.size()) return false;
    for (std::size_t i = 0; i < now.Segments.size(); ++i) {
        const auto &a = old.Segments[i], &b = now.Segments[i];
        if (a.Component != b.Component || a.Geometry != b.Geometry || a.Count != b.Count) return false;
    }
    return true;
}

// The changed lines from old to now, compared by position as whole
// snapshots are. Only the lines of plug-ins asked again can differ where the
// segments line up; otherwise every line is asked for again.
std::shared_ptr<TKeptLines> CompareWith(const TKeptLines& old, TComponent* root, TUpdateWriter& writer)
{
    std::vector<std::string> texts;
    TBuilder builder(&old, &texts);
    auto now = builder.Build(root);
    if (Aligned(old, *now)) {
        std::size_t text = 0;
        for (std::size_t i = 0; i < now->Segments.size(); ++i) {
            if (builder.Reused()[i]) continue;
            const auto& segment = now->Segments[i];
            const std::uint32_t from = old.Segments[i].First;
            for (std::uint32_t j = 0; j < segment.Count; ++j, ++text)
                writer.Compare(old.Hashes[from + j], now->Hashes[segment.First + j], texts[text]);
        }
        return now;
    }
    texts.clear();
    now = TBuilder(nullptr, &texts).Build(root);
    const std::size_t n = std::min(old.Hashes.size(), now->Hashes.size());
    for (std::size_t i = 0; i < n; ++i) writer.Compare(old.Hashes[i], now->Hashes[i], texts[i]);
    return now;
}
}  // namespace

TUpdateBaseline qbUpdateBaseline(TComponent* root)
{
    TUpdateBaseline baseline;
    baseline.Root = root;
    if (!dynamic_cast<TForm*>(root)) {
        for (const auto& line : qbFormToSnapshot(root)) baseline.Whole.push_back(qbLineHash(line));
        return baseline;
    }
    baseline.Kept = KeptOf(root);
    if (!baseline.Kept) {
        baseline.Kept = TBuilder(nullptr, nullptr).Build(root);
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
        std::vector<std::uint64_t> before = baseline.Whole;
        if (baseline.Kept) before.insert(before.end(), baseline.Kept->Hashes.begin(), baseline.Kept->Hashes.end());
        const TSnapshot after = qbFormToSnapshot(root);
        Keep(root, nullptr);
        const std::size_t n = std::min(before.size(), after.size());
        for (std::size_t i = 0; i < n; ++i) writer.Compare(before[i], qbLineHash(after[i]), after[i]);
        return writer.TakeText();
    }
    std::shared_ptr<TKeptLines> now;
    try {
        now = CompareWith(*kept, root, writer);
    } catch (...) {
        // Whatever a plug-in had half done, the next update asks them all.
        kept->Untracked = ~std::uint64_t{0};
        throw;
    }
    std::string update = writer.TakeText();
    now->Sequence = kept->Sequence + (update.empty() ? 0 : 1);
    Keep(root, std::move(now));
    return update;
}

void qbKeepPageLines(TComponent* root)
{
    if (dynamic_cast<TForm*>(root)) Keep(root, TBuilder(nullptr, nullptr).Build(root));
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
