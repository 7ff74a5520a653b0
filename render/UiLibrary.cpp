/*
 * Reads the UI library manifest into a TUiLibrary. It keeps the base files and the part names the
 * base holds, plus each part's paths and texts, all read at load. Extras works out what a set of
 * parts needs beyond the base and names a join address when there are several. Joined serves such
 * an address by concatenating the stored texts, accepting only the spelling Extras produces.
 * qbLoadUiLibrary supplies file reading below dist/ and returns null on any failure.
 */
#include "UiLibrary.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "JsonUtil.h"

namespace {
// A path the page may name below dist/: relative, no way up or out of it,
// nothing that would need quoting in an attribute or a Link header.
bool IsDistPath(const TJson& value)
{
    if (!value.is_string()) return false;
    const std::string& path = value.get_ref<const std::string&>();
    // Any ".." substring is refused, even inside a name like "a..b". With the character test
    // below, no quotes, spaces or backslashes get through.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) return false;
    for (unsigned char c : path)
        if (!(std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_')) return false;
    return true;
}

std::optional<TUiFiles> Files(const TJson& entry)
{
    if (!entry.is_object()) return std::nullopt;
    const TJson* script = qbJsonMember(entry, "script");
    const TJson* style = qbJsonMember(entry, "style");
    if (!script || !IsDistPath(*script) || !style || !style->is_string()) return std::nullopt;
    // Style may be the empty string for no sheet, but a non-empty one must pass IsDistPath.
    if (!style->get_ref<const std::string&>().empty() && !IsDistPath(*style)) return std::nullopt;
    return TUiFiles{script->get<std::string>(), style->get<std::string>()};
}

// A part's name joins others with "+", so it can hold no "+".
bool IsPartName(const std::string& name)
{
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
    return true;
}
}  // namespace

std::optional<TUiLibrary> TUiLibrary::Parse(std::string_view manifest, const TReadFile& read)
{
    const TJson root = qbParseJsonBounded(manifest, 8);
    if (!root.is_object()) return std::nullopt;
    const TJson* base = qbJsonMember(root, "base");
    const TJson* parts = qbJsonMember(root, "parts");
    if (!base || !parts || !parts->is_object()) return std::nullopt;
    TUiLibrary library;
    const auto baseFiles = Files(*base);
    // The base's part names are stored as given and are not checked against the keys of parts.
    const TJson* baseParts = qbJsonMember(*base, "parts");
    if (!baseFiles || !baseParts || !baseParts->is_array()) return std::nullopt;
    library.FBase = *baseFiles;
    for (const TJson& name : *baseParts) {
        if (!name.is_string()) return std::nullopt;
        library.FInBase.insert(name.get<std::string>());
    }
    // Every part's files are read now; one unreadable file or bad name fails the whole library.
    for (const auto& [name, entry] : parts->items()) {
        auto files = Files(entry);
        if (!files || !IsPartName(name)) return std::nullopt;
        TPart part{std::move(*files), {}, {}};
        auto script = read(part.Files.Script);
        // An empty style path stands for no sheet and counts as empty text without a read.
        auto style = part.Files.Style.empty() ? std::optional<std::string>("") : read(part.Files.Style);
        if (!script || !style) return std::nullopt;
        part.Script = std::move(*script);
        part.Style = std::move(*style);
        library.FParts.emplace(name, std::move(part));
    }
    return library;
}

std::optional<TUiFiles> TUiLibrary::Extras(const std::set<std::string>& parts) const
{
    std::vector<const TPart*> extras;
    std::string names;
    bool styled = false;
    // parts is an ordered set, so names are joined in sorted order with no repeats, which is the
    // order Joined insists on.
    for (const std::string& name : parts) {
        if (FInBase.contains(name)) continue;
        const auto found = FParts.find(name);
        if (found == FParts.end()) return std::nullopt;
        extras.push_back(&found->second);
        if (!names.empty()) names += '+';
        names += name;
        // The joined sheet is named only when at least one extra part has a style of its own.
        styled = styled || !found->second.Files.Style.empty();
    }
    // For example, parts all in the base give empty files, and one extra "select" gives its own
    // files. "select" and "table" give ui/join/select+table.js, plus the matching .css when
    // styled.
    if (extras.empty()) return TUiFiles{};
    if (extras.size() == 1) return extras.front()->Files;
    const std::string joined = std::string(qbUiJoinFolder) + names;
    return TUiFiles{joined + ".js", styled ? joined + ".css" : ""};
}

std::optional<std::string> TUiLibrary::Joined(std::string_view name) const
{
    const bool script = name.ends_with(".js");
    if (!script && !name.ends_with(".css")) return std::nullopt;
    name.remove_suffix(script ? 3 : 4);
    // Exactly as Extras names them: two or more parts beyond the base, in
    // order, each once; any other spelling is no address of ours.
    std::string text;
    std::string_view last;
    int count = 0;
    // Runs once per '+' plus once more, and start <= size lets a trailing '+' yield an empty part,
    // which the lookup rejects. Each part must be known and not in the base, and each must sort
    // strictly after the one before, so "table+select" and "select+select" both fail.
    for (std::size_t start = 0; start <= name.size(); ++count) {
        const std::size_t end = std::min(name.find('+', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        const auto found = FParts.find(part);
        if (found == FParts.end() || FInBase.contains(part) || (count && part <= last)) return std::nullopt;
        text += script ? found->second.Script : found->second.Style;
        text += '\n';
        last = part;
        start = end + 1;
    }
    // A single-part address is refused, since Extras serves one part from its own files.
    if (count < 2) return std::nullopt;
    return text;
}

std::shared_ptr<const TUiLibrary> qbLoadUiLibrary(const std::filesystem::path& dist)
{
    const auto read = [&dist](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(dist / path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves the stream failed without eof, giving nothing.
        if (!in && !in.eof()) return std::nullopt;
        return text;
    };
    const auto manifest = read("ui/parts.json");
    // With no manifest, or one Parse rejects, there is no library and pages load the whole one.
    auto library = manifest ? TUiLibrary::Parse(*manifest, read) : std::nullopt;
    if (!library) return nullptr;
    return std::make_shared<const TUiLibrary>(std::move(*library));
}
