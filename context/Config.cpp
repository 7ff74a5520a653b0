/*
 * Keeps config.json as two JSON objects: FObject, which the server reads and edits, and FRead,
 * which records what the files held. Load replaces both, and Overlay merges a second file into
 * both. SaveChanges writes only the members where FObject now differs from FRead, merging them
 * into the file as it is on the disk at that moment. The accessors read FObject and return 0,
 * empty or nullopt for a member that is missing or of the wrong type.
 */
#include "Config.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "SafeFile.h"

namespace {
// The file's object; discarded when it cannot be read as one.
TJson ReadObject(const std::filesystem::path& file)
{
    // A file that cannot be opened leaves the stream failed, so it is discarded just like bad
    // JSON.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    // Parsing without exceptions gives a discarded value for bad JSON instead of throwing.
    TJson parsed = TJson::parse(content, nullptr, false);
    if (!in || !parsed.is_object()) return TJson(TJson::value_t::discarded);
    return parsed;
}

std::string NotAnObject(const std::filesystem::path& file)
{
    return file.filename().string() + " is not a JSON object";
}
}  // namespace

bool TConfig::Load(const std::filesystem::path& file)
{
    FLoadError.clear();
    TJson parsed = ReadObject(file);
    if (parsed.is_discarded()) {
        FLoadError = NotAnObject(file) + "; the defaults apply and the file is left as it is";
        // Both objects are reset to empty, so every accessor returns its default.
        FObject = FRead = TJson::object();
        return false;
    }
    FObject = FRead = std::move(parsed);
    return true;
}

bool TConfig::Overlay(const std::filesystem::path& file)
{
    std::error_code ignored;
    // A missing overlay file is no error and leaves FLoadError as it was.
    if (!std::filesystem::exists(file, ignored)) return true;
    const TJson parsed = ReadObject(file);
    if (parsed.is_discarded()) {
        FLoadError = NotAnObject(file) + "; its settings do not apply and the file is left as it is";
        return false;
    }
    // Writing the value into FRead too means overlaid members do not count as changes at save time
    // unless they change later.
    for (const auto& [key, value] : parsed.items()) FObject[key] = FRead[key] = value;
    return true;
}

void TConfig::SaveChanges(const std::filesystem::path& file, std::initializer_list<std::string_view> leaveOut) const
{
    std::error_code ignored;
    TJson now = std::filesystem::exists(file, ignored) ? ReadObject(file) : TJson::object();
    if (now.is_discarded()) throw std::runtime_error(NotAnObject(file) + " now; it is left as it is");
    for (const auto& [key, value] : FObject.items()) {
        const bool left = std::find(leaveOut.begin(), leaveOut.end(), key) != leaveOut.end();
        const auto read = FRead.find(key);
        // Example: the file read had port 80; port is then set to 81 and "x" is added. Both are
        // written over the disk's current object, while a member still equal to what was read
        // keeps whatever the disk holds now.
        if (!left && (read == FRead.end() || *read != value)) now[key] = value;
    }
    qbWriteWholeFile(file, now.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n", 0600);
}

int TConfig::Integer(const std::string& key) const
{
    const auto it = FObject.find(key);
    if (it == FObject.end() || !it->is_number()) return 0;
    return it->get<int>();
}

std::optional<int> TConfig::Port() const
{
    // A missing member gives 0, whereas a member that is present but invalid gives nullopt.
    if (!FObject.contains("port")) return 0;
    const auto port = WholeNumber("port", 0, 65535);
    if (!port) return std::nullopt;
    return static_cast<int>(*port);
}

std::optional<std::uint64_t> TConfig::WholeNumber(const std::string& key, std::uint64_t least, std::uint64_t most) const
{
    const auto it = FObject.find(key);
    if (it == FObject.end() || !it->is_number_integer()) return std::nullopt;
    // A negative integer is refused before the unsigned read, which would otherwise turn it into a
    // huge value.
    if (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value < least || value > most) return std::nullopt;
    return value;
}

std::string TConfig::Text(const std::string& key) const
{
    const auto it = FObject.find(key);
    return it == FObject.end() ? std::string() : qbJsonAsText(*it);
}

TJson& TConfig::Redir()
{
    // Only an absent member is replaced; a "redir" of another type is returned as it is.
    if (!FObject.contains("redir")) FObject["redir"] = TJson::array();
    return FObject["redir"];
}
