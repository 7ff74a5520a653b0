#include "Config.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "SafeFile.h"

bool TConfig::Load(const std::filesystem::path& file)
{
    FLoadError.clear();
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    TJson parsed = TJson::parse(content, nullptr, false);
    if (!in || parsed.is_discarded() || !parsed.is_object()) {
        FLoadError = "config.json is not a JSON object; the defaults apply and the file is left as it is";
        FObject = TJson::object();
        return false;
    }
    FObject = std::move(parsed);
    return true;
}

void TConfig::Save(const std::filesystem::path& file) const
{
    qbWriteWholeFile(file, FObject.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n", 0600);
}

int TConfig::Integer(const std::string& key) const
{
    const auto it = FObject.find(key);
    if (it == FObject.end() || !it->is_number()) return 0;
    return it->get<int>();
}

std::optional<int> TConfig::Port() const
{
    if (!FObject.contains("port")) return 0;
    const auto port = WholeNumber("port", 0, 65535);
    if (!port) return std::nullopt;
    return static_cast<int>(*port);
}

std::optional<std::uint64_t> TConfig::WholeNumber(const std::string& key, std::uint64_t least, std::uint64_t most) const
{
    const auto it = FObject.find(key);
    if (it == FObject.end() || !it->is_number_integer()) return std::nullopt;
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
    if (!FObject.contains("redir")) FObject["redir"] = TJson::array();
    return FObject["redir"];
}
