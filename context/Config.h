#pragma once
// config.json: one JSON object, kept in memory with every member it holds
// (also members the server does not know) and written back on close.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "JsonUtil.h"

class TConfig {
public:
    // False when the file exists but cannot be read as a JSON object; the
    // reason is in LoadError() and the object stays empty.
    bool Load(const std::filesystem::path& file);
    const std::string& LoadError() const { return FLoadError; }
    // Members of a second file (a node's own) win over those loaded before;
    // a missing file adds nothing. False as for Load, and the object keeps
    // what it had.
    bool Overlay(const std::filesystem::path& file);
    // A file that failed to load is never overwritten.
    bool Broken() const { return !FLoadError.empty(); }

    // Writes to file only what changed since the files were read (members
    // set or added, except leaveOut), over the file as it is on the disk
    // now: what an operator or another server wrote there meanwhile stays.
    // Indented UTF-8, readable by its owner only (it may hold a password).
    // The file is replaced whole or not at all: on failure (a full disk) the
    // old file stays as it was and the reason is thrown; so is a file that
    // is no longer a JSON object, which is left as it is.
    void SaveChanges(const std::filesystem::path& file, std::initializer_list<std::string_view> leaveOut = {}) const;

    TJson& Object() { return FObject; }
    const TJson& Object() const { return FObject; }

    int Integer(const std::string& key) const;       // 0 when missing
    // The member "port": 0 when missing, nullopt when it is no integer from
    // 0 to 65535 (a text, a fraction, out of range).
    std::optional<int> Port() const;
    // The member as a whole number from least to most; nullopt when it is
    // missing or no such number (a text, a fraction, out of range).
    std::optional<std::uint64_t> WholeNumber(const std::string& key, std::uint64_t least, std::uint64_t most) const;
    std::string Text(const std::string& key) const;  // empty when missing
    // The redirect table; an empty one is added when missing.
    TJson& Redir();

private:
    TJson FObject = TJson::object();
    // The members as the files held them, to tell what changed since.
    TJson FRead = TJson::object();
    std::string FLoadError;
};
