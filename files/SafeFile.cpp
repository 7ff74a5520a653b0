/*
 * Writes files so that a failure leaves either the old content or the whole new content.
 * qbWriteWholeFile stages the content in a randomly named hidden file in the same folder, flushes
 * it, renames it over the target and then flushes the folder. TStagedFile owns the staged
 * descriptor and deletes the staged name unless Replace or Claim gave it a final name; Claim never
 * overwrites an existing file. qbAppendRecord adds a record at the end of a file after cutting a
 * torn last line left by an earlier failed append. qbRemoveStaleStagedFiles clears old staged
 * files, qbDiskHasRoom checks free space, and failures throw std::system_error carrying the errno.
 */
#include "SafeFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(int error, const std::string& what)
{
    // generic_category lets callers compare the code against std::errc values.
    throw std::system_error(error, std::generic_category(), what);
}

// errno of the call that just failed, read before the message is built.
[[noreturn]] void FailErrno(const fs::path& subject, const char* what)
{
    // Copied first, because building the message may change errno.
    const int error = errno;
    Fail(error, what + subject.string());
}

// False with errno set when a write fails; a short write goes on.
bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // Retries after a short write. For example, a 100-byte write that takes 60 leaves 40 bytes
        // for the next pass.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write of zero bytes would make the loop spin, so it is reported as EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Shared with qbRemoveStaleStagedFiles, which deletes only names with this prefix.
constexpr std::string_view kStagedPrefix = ".qbtmp-";

std::string RandomLetters()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // sizeof counts the closing null, so 37 - 2 = 35 is the last index of the 36 symbols.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters(10, ' ');
    for (char& c : letters) c = kLetters[pick(generator)];
    return letters;
}

void SyncFolder(const fs::path& folder)
{
    // An empty parent path means the current folder. Flushing the folder makes a rename in it
    // durable.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) FailErrno(folder, "cannot open the folder ");
    const int synced = ::fsync(fd);
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (synced != 0) Fail(error, "cannot flush the folder " + folder.string());
}

// Closes the descriptor when it goes out of scope unless Close took it. Copying is forbidden so
// only one owner closes it.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // The result of close, which may be the first to report a lost write.
    bool Close()
    {
        const int fd = FFd;
        // Cleared before closing, so the destructor never closes the descriptor a second time,
        // even when close fails.
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

// Cuts a last line that lacks its line end, keeping header when the file
// begins with it; the size after the cut.
off_t CutFragment(int fd, std::string_view header, const fs::path& file)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) FailErrno(file, "cannot read ");
    const off_t size = info.st_size;
    char last = '\n';
    // Nothing is cut when the file is empty, when its last byte cannot be read, or when it ends
    // with a line end.
    if (size == 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n') return size;

    off_t keep = 0;
    // The header is kept only when the file starts with exactly it, so a torn first record after
    // the header leaves the header in place.
    if (!header.empty() && size >= static_cast<off_t>(header.size())) {
        std::string start(header.size(), '\0');
        if (::pread(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) && start == header)
            keep = static_cast<off_t>(header.size());
    }
    std::array<char, 65536> block;
    // Scans backward in 64 KiB blocks for the last line end. For example, a 100000-byte file first
    // reads bytes 34464 to 100000.
    for (off_t end = size; end > keep;) {
        const off_t begin = std::max(keep, end - static_cast<off_t>(block.size()));
        const ssize_t n = ::pread(fd, block.data(), static_cast<std::size_t>(end - begin), begin);
        if (n < 0) FailErrno(file, "cannot read ");
        if (n != end - begin) Fail(EIO, "cannot read " + file.string());
        const auto* found = std::find(std::make_reverse_iterator(block.data() + n),
                                      std::make_reverse_iterator(block.data()), '\n')
                                .base();
        if (found != block.data()) {
            // Keeps everything up to and including the last line end. If no line end is found down
            // to keep, the file is cut to the header, or to zero.
            keep = begin + (found - block.data());
            break;
        }
        end = begin;
    }
    if (::ftruncate(fd, keep) != 0) FailErrno(file, "cannot cut the torn last line of ");
    return keep;
}

}  // namespace

TStagedFile::TStagedFile(const fs::path& folder, mode_t mode)
{
    // Tries up to 100 names. O_EXCL makes creation fail instead of reusing an existing file; only
    // a name clash leads to another try, and any other error fails at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FPath = folder / (std::string(kStagedPrefix) + RandomLetters());
        FFd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (FFd >= 0) return;
        if (errno != EEXIST) break;
    }
    FailErrno(folder, "cannot create a file in ");
}

TStagedFile::~TStagedFile()
{
    if (FFd >= 0) ::close(FFd);
    // The staged name is removed unless Replace or Claim made it the target's name.
    if (!FNamed) ::unlink(FPath.c_str());
}

void TStagedFile::TakeModeAndOwner(mode_t mode, const fs::path& file)
{
    struct stat info {};
    // Copies the owner and group of an existing target. When the target does not exist, stat fails
    // and nothing is copied.
    if (::stat(file.c_str(), &info) == 0 && ::fchown(FFd, info.st_uid, info.st_gid) != 0) {
        // Not ours to give away: the file becomes ours, as any new file would.
    }
    // Set explicitly because the mode given to open is reduced by the umask.
    if (::fchmod(FFd, mode) != 0) FailErrno(FPath, "cannot set the mode of ");
}

void TStagedFile::Write(std::string_view data)
{
    if (!WriteAll(FFd, data)) FailErrno(FPath, "cannot write ");
}

void TStagedFile::Close(bool durable)
{
    // Flushed before the rename so the new name never points at unwritten data.
    if (durable && ::fsync(FFd) != 0) FailErrno(FPath, "cannot flush ");
    const int fd = FFd;
    // Cleared first so the destructor does not close again.
    FFd = -1;
    if (::close(fd) != 0) FailErrno(FPath, "cannot write ");
}

void TStagedFile::Replace(const fs::path& name)
{
    // rename replaces any existing file of that name in one step.
    if (::rename(FPath.c_str(), name.c_str()) != 0) FailErrno(name, "cannot rename the staged file to ");
    FNamed = true;
}

bool TStagedFile::Claim(const fs::path& name)
{
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting.
    if (::renameat2(AT_FDCWD, FPath.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        FNamed = true;
        return true;
    }
    if (errno == EEXIST) return false;
    // A file system without the flag: a second name, then the staged one goes.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) FailErrno(name, "cannot rename the staged file to ");
    // link also refuses an existing name. Both names point to the same file until the staged one
    // is unlinked.
    if (::link(FPath.c_str(), name.c_str()) != 0) {
        if (errno == EEXIST) return false;
        FailErrno(name, "cannot link the staged file to ");
    }
    FNamed = true;
    ::unlink(FPath.c_str());
    return true;
}

void qbWriteWholeFile(const fs::path& file, std::string_view content, mode_t mode)
{
    std::error_code ignored;
    // A symlink is resolved so the file it points to is replaced instead of the link. If resolving
    // fails, the empty result falls back to file.
    const fs::path target = fs::is_symlink(file, ignored) ? fs::weakly_canonical(file, ignored) : file;
    const fs::path& name = target.empty() ? file : target;
    try {
        // Staged in the target's folder so the rename stays on one file system.
        TStagedFile staged(name.parent_path(), mode);
        staged.TakeModeAndOwner(mode, name);
        staged.Write(content);
        staged.Close(true);
        staged.Replace(name);
    } catch (const std::system_error& error) {
        // When this runs the staged file is already destroyed, and its name removed unless the
        // rename had succeeded.
        Fail(error.code().value(), name.string() + " not written, the old file is kept");
    }
    try {
        // A separate message, because by now the new content is already in place.
        SyncFolder(name.parent_path());
    } catch (const std::system_error& error) {
        Fail(error.code().value(), name.string() + " written, but its folder could not be flushed");
    }
}

void qbAppendRecord(const fs::path& file, std::string_view record, std::string_view header, mode_t mode)
{
    bool created = false;
    // With O_APPEND every write lands at the current end of the file.
    int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // If another process creates the file between the two opens, O_EXCL fails with EEXIST and
        // that is reported.
        fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        created = fd >= 0;
    }
    if (fd < 0) FailErrno(file, "cannot open ");
    TFd guard(fd);
    // A file just created needs no cut, and only such a file gets the header.
    const off_t size = created ? 0 : CutFragment(fd, header, file);
    const std::string text = created ? std::string(header) + std::string(record) : std::string(record);
    if (!WriteAll(fd, text)) {
        const int error = errno;
        // On failure a file made here is removed; otherwise it is trimmed back to its size before
        // the write.
        if (created) ::unlink(file.c_str());
        else if (::ftruncate(fd, size) != 0) {
            // The next append cuts the fragment.
        }
        Fail(error, "cannot append to " + file.string());
    }
    // The result of close is checked, since it may be the first to report a lost write.
    if (!guard.Close()) FailErrno(file, "cannot append to ");
}

int qbRemoveStaleStagedFiles(const fs::path& folder, std::chrono::seconds age)
{
    int removed = 0;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    // Advances with an error_code and stops at the first error, so an unreadable folder removes
    // nothing.
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        if (!it->path().filename().string().starts_with(kStagedPrefix) || !it->is_regular_file(entryError)) continue;
        const auto written = it->last_write_time(entryError);
        // Removes only files at least age old, so a younger staged file that may still be in use
        // stays. The count includes only successful removals.
        if (!entryError && now - written >= age && fs::remove(it->path(), entryError)) ++removed;
    }
    return removed;
}

bool qbDiskHasRoom(const fs::path& folder, std::uint64_t bytes, std::uint64_t reserve)
{
    fs::path existing = folder.empty() ? fs::path(".") : folder;
    std::error_code error;
    // Walks up to the nearest existing ancestor, so a folder not yet created can still be checked;
    // it stops at the root.
    while (!fs::exists(existing, error) && existing.has_parent_path() && existing.parent_path() != existing)
        existing = existing.parent_path();
    struct statvfs info {};
    if (::statvfs(existing.c_str(), &info) != 0) return true;  // unknown: the write itself will tell
    // Blocks available to unprivileged users, times the fragment size.
    const auto free = std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
    // Checked in this order so the subtraction cannot wrap. For example, free 100 with reserve 150
    // returns false.
    return free >= reserve && free - reserve >= bytes;
}
