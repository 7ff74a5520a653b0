#pragma once
// The UI library in parts, as the build lays it out in dist/ui/ with the
// manifest parts.json: one script and style sheet every page loads (the
// base: what the page runtime's own dialogs and notices use) and, for every
// other part, a script and a style sheet of its own. A page loads the base
// and the parts its controls use instead of the whole library; several
// parts go as one script and one style sheet joined on request
// (ui/join/<part>+<part>...), so that a page with many controls still makes
// two requests for them.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Paths below dist/; an empty Style for none.
struct TUiFiles {
    std::string Script, Style;
};

class TUiLibrary {
public:
    // What a library file holds, by its path below dist/; nothing when it
    // cannot be read.
    using TReadFile = std::function<std::optional<std::string>(const std::string& path)>;
    // The manifest's text, the parts' files read through read; nothing when
    // it is no manifest of this shape or a part's file cannot be read.
    static std::optional<TUiLibrary> Parse(std::string_view manifest, const TReadFile& read);

    const TUiFiles& Base() const { return FBase; }
    // What parts need beyond the base: the part's own files for one part,
    // the joined addresses for several, empty files for none; nothing when
    // a part is unknown here.
    std::optional<TUiFiles> Extras(const std::set<std::string>& parts) const;
    // The text of a joined address below ui/join/ ("select+table.js",
    // ".css"), as Extras names them; nothing for any other name.
    std::optional<std::string> Joined(std::string_view name) const;

private:
    struct TPart {
        TUiFiles Files;
        std::string Script, Style;  // their texts
    };
    TUiFiles FBase;
    std::set<std::string, std::less<>> FInBase;
    std::map<std::string, TPart, std::less<>> FParts;
};

// Where Extras names joined parts, below dist/.
inline constexpr std::string_view qbUiJoinFolder = "ui/join/";

// The UI library in parts that a dist/ folder holds (ui/parts.json); none
// when it has no readable manifest, and pages then load the library whole.
std::shared_ptr<const TUiLibrary> qbLoadUiLibrary(const std::filesystem::path& dist);
