// Update lines as a component plug-in returns them, read into a form's
// snapshot before and after an event and compared. Input: the fragment
// before, a line "--", the fragment after (the same one when there is none).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <quibo/Quibo.h>

#include "ComponentRegistry.h"
#include "FuzzCheck.h"
#include "JsonUtil.h"
#include "PluginText.h"
#include "Snapshot.h"

namespace {

// What the stand-in plug-in hands out next, as plug-ins do: malloc'ed.
std::string NextFragment;

char* StandInMethod(TComponent*)
{
    char* text = static_cast<char*>(std::malloc(NextFragment.size() + 1));
    std::memcpy(text, NextFragment.c_str(), NextFragment.size() + 1);
    return text;
}

// Whether reading fragment throws, and if not its lines.
bool Refused(std::vector<std::string> (*read)(std::string_view), const std::string& fragment,
             std::vector<std::string>& lines)
{
    try {
        lines = read(fragment);
    } catch (const nlohmann::json::exception&) {
        return true;
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

// The fragment's lines, or false when the reader refuses it.
bool ReadLines(const std::string& fragment, std::vector<std::string>& lines)
{
    // The dedicated reader means what the general one means.
    std::vector<std::string> general;
    const bool refused = Refused(qbFragmentLines, fragment, lines);
    FUZZ_CHECK(refused == Refused(qbFragmentLinesByDom, fragment, general));
    if (refused) return false;
    FUZZ_CHECK(lines == general);
    // One line per element; a text element is the line itself.
    const TJson array = TJson::parse(fragment);
    FUZZ_CHECK(array.is_array() && array.size() == lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (array[i].is_string()) FUZZ_CHECK(lines[i] == array[i].get<std::string>());
    return true;
}

TSnapshot SnapshotWith(TForm& form, const std::string& fragment)
{
    NextFragment = fragment;
    return qbFormToSnapshot(&form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        TQBVclLibrary plugin;
        plugin.FileName = qbPluginFileName("TButton");
        plugin.GetMethod = StandInMethod;
        VclRegistry.push_back(plugin);
        return true;
    }();
    (void)registered;

    // A plug-in's text ends at its first NUL.
    std::string_view input = qbFuzzText(data, size);
    input = input.substr(0, input.find('\0'));
    const auto split = input.find("\n--\n");
    const std::string before(input.substr(0, split));
    const std::string after(split == std::string_view::npos ? input : input.substr(split + 4));

    std::vector<std::string> beforeLines, afterLines;
    if (!ReadLines(before, beforeLines) || !ReadLines(after, afterLines)) return 0;

    TForm form(nullptr);
    form.SetName("Main");
    auto* button = new TButton(&form);
    button->SetName("B1");
    button->SetParent(&form);
    const TSnapshot first = SnapshotWith(form, before), second = SnapshotWith(form, after);
    // The form's three geometry lines, then the plug-in's lines as read.
    FUZZ_CHECK(first.size() == 3 + beforeLines.size() && second.size() == 3 + afterLines.size());
    FUZZ_CHECK(std::equal(beforeLines.begin(), beforeLines.end(), first.begin() + 3));

    // Nothing changed, nothing sent; what is sent comes from the lines after.
    FUZZ_CHECK(qbSnapshotToUpdate(first, first, "B1").empty());
    std::size_t afterSize = 0;
    for (const auto& line : second) afterSize += line.size();
    const std::string update = qbSnapshotToUpdate(first, second, "");
    FUZZ_CHECK(update.size() <= afterSize);
    FUZZ_CHECK(qbSnapshotToUpdate(first, second, "B1").size() <= update.size());
    return 0;
}
