/*
 * Holds config.json as a JSON object. Load replaces it with the file's contents, falling back to
 * an empty object that keeps FLoadError. Save writes the object back through a descriptor.
 * Accessors read members with defaults for absent ones.
 */
#include "Config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

bool TConfig::Load(const std::filesystem::path& file)
{
    FLoadError.clear();
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    // A UTF-8 byte-order mark (3 bytes) would make the parse fail, so it is removed.
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    // With exceptions off, bad JSON gives a discarded value instead of throwing.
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
    // Invalid UTF-8 in strings is replaced rather than making dump throw.
    const std::string text = FObject.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
    // An existing file keeps its owner but loses any wider access.
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            // Kept before close, which may change errno.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot write " + file.string());
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

int TConfig::Integer(const std::string& key) const
{
    const auto it = FObject.find(key);
    // Absent or non-numeric members read as 0.
    if (it == FObject.end() || !it->is_number()) return 0;
    return it->get<int>();
}

std::string TConfig::Text(const std::string& key) const
{
    const auto it = FObject.find(key);
    return it == FObject.end() ? std::string() : qbJsonAsText(*it);
}

TJson& TConfig::Redir()
{
    // Created empty on first use so callers can add entries to the returned reference.
    if (!FObject.contains("redir")) FObject["redir"] = TJson::array();
    return FObject["redir"];
}
