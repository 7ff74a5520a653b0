#pragma once
// Files that are whole or absent after a crash or a full disk. A file is
// written under a temporary name in its own folder and renamed onto its
// name once complete, so a reader sees the old file or the new one, never a
// part; an append that fails half-way is cut back to where it began.
// Failures are thrown as std::system_error naming the file.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

// A file being written under a hidden temporary name (".qbtmp-" and random
// letters) in the folder of its final name. It takes a name only through
// Replace or Claim; until then a crash leaves at most the temporary file,
// and destruction removes it.
class TStagedFile {
public:
    // Creates the temporary file with mode (narrowed by the umask).
    TStagedFile(const std::filesystem::path& folder, mode_t mode);
    ~TStagedFile();
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // Exactly mode, whatever the umask; the owner of file when there is one
    // and we may give it.
    void TakeModeAndOwner(mode_t mode, const std::filesystem::path& file);
    void Write(std::string_view data);
    // Closes the file; with durable, its bytes are on the disk first.
    void Close(bool durable);
    // Takes name, replacing a file of that name. Call after Close.
    void Replace(const std::filesystem::path& name);
    // Takes name unless something of that name exists: false then, and the
    // file stays staged for another name. Call after Close.
    bool Claim(const std::filesystem::path& name);

private:
    void Done();

    std::filesystem::path FPath;
    int FFd = -1;
    bool FNamed = false;
};

// Makes content the whole of file, on the disk when it returns: written
// beside it, flushed, renamed over it, the folder flushed. A symbolic link
// is followed, so the file it points to is the one replaced. The file gets
// exactly mode. On failure the old file is untouched and no temporary file
// stays behind.
void qbWriteWholeFile(const std::filesystem::path& file, std::string_view content, mode_t mode);

// Appends one record, which ends with a line feed, to file; a missing file
// is created with header (for example a byte-order mark) before the record.
// A trailing fragment without its line end, left by an append that was cut
// short (a crash, a full disk), is cut off first; keeping the header. When
// this append fails, the file is cut back to its size before the append
// (a file created by it is removed). A created file gets mode (narrowed by
// the umask). Callers serialise appends to one file.
void qbAppendRecord(const std::filesystem::path& file, std::string_view record, std::string_view header = {},
                    mode_t mode = 0644);

// Removes the temporary files a killed process left in folder, those not
// written to for at least age (a live writer touches its file more often).
// Returns how many went; a missing folder has none.
int qbRemoveStaleStagedFiles(const std::filesystem::path& folder, std::chrono::seconds age);

// Whether the file system of folder (or of its nearest existing parent) has
// bytes free beyond reserve, counting what an unprivileged writer may use.
bool qbDiskHasRoom(const std::filesystem::path& folder, std::uint64_t bytes, std::uint64_t reserve);
