#include "UiLibrary.h"

#include <cctype>

#include "JsonUtil.h"

namespace {
// A path the page may name below dist/: relative, no way up or out of it,
// nothing that would need quoting in an attribute or a Link header.
bool IsDistPath(const TJson& value)
{
    if (!value.is_string()) return false;
    const std::string& path = value.get_ref<const std::string&>();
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
    if (!style->get_ref<const std::string&>().empty() && !IsDistPath(*style)) return std::nullopt;
    return TUiFiles{script->get<std::string>(), style->get<std::string>()};
}
}  // namespace

std::optional<TUiLibrary> TUiLibrary::Parse(std::string_view manifest)
{
    const TJson root = qbParseJsonBounded(manifest, 8);
    if (!root.is_object()) return std::nullopt;
    const TJson* base = qbJsonMember(root, "base");
    const TJson* parts = qbJsonMember(root, "parts");
    if (!base || !parts || !parts->is_object()) return std::nullopt;
    TUiLibrary library;
    const auto baseFiles = Files(*base);
    const TJson* baseParts = qbJsonMember(*base, "parts");
    if (!baseFiles || !baseParts || !baseParts->is_array()) return std::nullopt;
    library.FBase = *baseFiles;
    for (const TJson& name : *baseParts) {
        if (!name.is_string()) return std::nullopt;
        library.FInBase.insert(name.get<std::string>());
    }
    for (const auto& [name, entry] : parts->items()) {
        auto files = Files(entry);
        if (!files) return std::nullopt;
        library.FParts.emplace(name, std::move(*files));
    }
    return library;
}

std::optional<std::vector<const TUiFiles*>> TUiLibrary::Extras(const std::set<std::string>& parts) const
{
    std::vector<const TUiFiles*> extras;
    for (const std::string& part : parts) {
        if (FInBase.contains(part)) continue;
        const auto found = FParts.find(part);
        if (found == FParts.end()) return std::nullopt;
        extras.push_back(&found->second);
    }
    return extras;
}
