#pragma once
// The UI library in parts, as the build lays it out in dist/ui/ with the
// manifest parts.json: one script and style sheet every page loads (the
// base: what the page runtime's own dialogs and notices use) and, for every
// other part, a script and a style sheet of its own. A page loads the base
// and the parts its controls use instead of the whole library.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Paths below dist/; a part without a style sheet has an empty Style.
struct TUiFiles {
    std::string Script, Style;
};

class TUiLibrary {
public:
    // The manifest's text; nothing when it is no manifest of this shape.
    static std::optional<TUiLibrary> Parse(std::string_view manifest);

    const TUiFiles& Base() const { return FBase; }
    // The files beyond the base that parts need, by part name; nothing when
    // a part is unknown here.
    std::optional<std::vector<const TUiFiles*>> Extras(const std::set<std::string>& parts) const;

private:
    TUiFiles FBase;
    std::set<std::string, std::less<>> FInBase;
    std::map<std::string, TUiFiles, std::less<>> FParts;
};
