/*
 * Keeps recently sent files by request path, in a list ordered by use with a hash index pointing
 * at each list node. Add opens the plain file and any fresh gzip or brotli copy beside it, works
 * out each one's validators and answer fields once, and records a stamp for each name. Find stats
 * those names again and drops the entry on any difference, so the next Add rebuilds it. Drop is
 * the one place that removes an entry from the list, the index and the descriptor count. Documents
 * go out as shared pointers, so a dropped entry's files stay open while an answer still holds
 * them.
 */
#include "OpenFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

namespace {

// Anything other than a regular file gives the default stamp, the same one StampNow gives for a
// failed stat, so a name that vanishes and one that becomes a directory look alike. Size and
// nanosecond mtime catch a rewrite of the same inode.
TFileStamp StampOf(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return {};
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
            std::int64_t(info.st_mtim.tv_sec), std::int64_t(info.st_mtim.tv_nsec)};
}

// What a name shows now, through links or not.
TFileStamp StampNow(const std::string& name, bool followLinks)
{
    struct stat info {};
    // The asked name (slot 0) is stat'ed through links, so a link pointed at another file changes
    // device and inode; copy names use lstat, matching how Add saw them.
    const int result = followLinks ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info);
    return result == 0 ? StampOf(info) : TFileStamp{};
}

// How often Find looks again at the copy names that hold no open file.
constexpr auto kCopiesLook = std::chrono::seconds(1);

// A small file is read whole and closed; a larger one stays open, only ever
// read through pread and sendfile, so no read-ahead advice.
std::unique_ptr<TOpenFile> OpenRegular(const std::string& name, int flags, struct stat& info)
{
    auto file = std::make_unique<TOpenFile>();
    // Add passes O_NOFOLLOW for copies, so opening fails when the copy's name is a link.
    file->Fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | flags);
    // fstat on the descriptor describes what was actually opened, not what the name shows now. On
    // any failure the returned null drops the TOpenFile, whose destructor closes a descriptor that
    // did open.
    if (file->Fd < 0 || ::fstat(file->Fd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    file->Size = std::uint64_t(info.st_size);
    // For example, a 20000-byte file is over 16384, so it keeps Fd open with Bytes empty.
    if (file->Size > kOpenFileInMemory)
        return file;
    file->Bytes.resize(std::size_t(file->Size));
    std::size_t got = 0;
    while (got < file->Bytes.size()) {
        // Reads at offset got, so short reads continue where the last one stopped; n == 0 means
        // the file ended before Size bytes.
        const auto n = ::pread(file->Fd, file->Bytes.data() + got, file->Bytes.size() - got, off_t(got));
        if (n <= 0)
            return nullptr; // shrank while it was read
        got += std::size_t(n);
    }
    ::close(file->Fd);
    // Marks the descriptor gone so the destructor does not close it again and Add counts no
    // descriptor for this file.
    file->Fd = -1;
    return file;
}

} // namespace

TOpenFile::~TOpenFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

std::shared_ptr<const TOpenDocument> TOpenFiles::Find(std::string_view path,
                                                      std::chrono::steady_clock::time_point now)
{
    const auto found = FIndex.find(path);
    if (found == FIndex.end())
        return nullptr;
    const auto entry = found->second;
    const TOpenDocument& document = *entry->Document;
    // Slot 0 and every open copy are checked on each call; empty copy slots only when this is
    // true. For example, calls at t, t+0.3s and t+1.0s check every name, then only the open ones,
    // then every name again.
    const bool lookAtAll = now - entry->CopiesLooked >= kCopiesLook;
    for (std::size_t i = 0; i < document.Names.size(); ++i) {
        if (i > 0 && !document.Files[i] && !lookAtAll)
            continue;
        // An empty copy slot holds the default stamp, so a copy that appears there makes this
        // differ; the entry is dropped, and the next Add takes the copy up.
        if (StampNow(document.Names[i], i == 0) != document.Stamps[i]) {
            Drop(entry);
            return nullptr;
        }
    }
    if (lookAtAll)
        entry->CopiesLooked = now;
    // splice moves the node to the front without invalidating the iterator stored in FIndex.
    FEntries.splice(FEntries.begin(), FEntries, entry);
    return entry->Document;
}

std::shared_ptr<const TOpenDocument> TOpenFiles::Add(std::string_view path, std::shared_ptr<const TDocLookup> lookup,
                                                     std::string_view cacheControl, bool withoutCore,
                                                     std::chrono::steady_clock::time_point now)
{
    auto document = std::make_shared<TOpenDocument>();
    auto& files = document->Files;
    // Indexed like Files, filled by OpenRegular for each file it opens.
    std::array<struct stat, 3> info{};
    files[0] = OpenRegular(lookup->File.native(), 0, info[0]);
    if (!files[0])
        return nullptr;
    // Find compares the name as asked, with links followed, while the file opened is the one the
    // lookup resolved.
    document->Names[0] = lookup->Asked;
    document->Stamps[0] = StampOf(info[0]);
    // A compressed copy beside the file may stand in for it while it is
    // not older. The lookup vetted the plain file's path, not the copy's: a
    // copy that is a link could lead anywhere, so it is never followed.
    for (const TContentCoding coding : {TContentCoding::Gzip, TContentCoding::Br}) {
        const auto i = std::size_t(coding);
        std::string& name = document->Names[i];
        name = lookup->File.native();
        name.append(ContentCodingSuffix(coding));
        struct stat seen {};
        // A missing or non-regular copy leaves the default stamp, which is what StampNow will
        // report for it later.
        if (::lstat(name.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode))
            continue;
        // Recorded even for a stale copy, so the once-a-second check notices when it is rewritten.
        document->Stamps[i] = StampOf(seen);
        if (!CopyIsFresh(seen, info[0]))
            continue;
        (coding == TContentCoding::Gzip ? document->Copies.Gzip : document->Copies.Br) = true;
        // Replaced since it was looked at: the plain file goes until the
        // name is looked at again.
        auto copy = OpenRegular(name, O_NOFOLLOW, info[i]);
        // The descriptor's fstat must match the earlier lstat; otherwise the name was replaced in
        // between, and the slot stays empty.
        if (copy && StampOf(info[i]) == document->Stamps[i])
            files[i] = std::move(copy);
    }
    TFileAnswer answer;
    answer.ContentType = DocumentContentType(*lookup);
    answer.Varies = document->Copies.Gzip || document->Copies.Br;
    answer.CacheControl = cacheControl;
    std::size_t descriptors = 0;
    // A single answer is reused across representations; only coding, validators and size change
    // per slot. Only files kept open count as descriptors.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i])
            continue;
        TOpenFile& file = *files[i];
        if (file.Fd >= 0)
            ++descriptors;
        answer.Coding = TContentCoding(i);
        FillDocValidators(file.Validators, info[i], answer.Coding);
        answer.Validators = &file.Validators;
        answer.Size = file.Size;
        qbFileFields(answer, file.Fields);
    }
    document->Lookup = std::move(lookup);
    document->WithoutCore = withoutCore;

    // emplace does not overwrite, so an existing entry for the path must go first.
    if (const auto known = FIndex.find(path); known != FIndex.end())
        Drop(known->second);
    FEntries.push_front({std::string(path), document, descriptors, now});
    FIndex.emplace(FEntries.front().Path, FEntries.begin());
    FDescriptors += descriptors;
    // Evicts from the back, never the new front entry, even when it alone exceeds the bounds. For
    // example, with the bound at 512 and 511 held, adding 2 gives 513, and back entries go until
    // the total is at most 512.
    while (FEntries.size() > 1 && (FEntries.size() > FBounds.Entries || FDescriptors > FBounds.Descriptors))
        Drop(std::prev(FEntries.end()));
    return document;
}

void TOpenFiles::Drop(TList::iterator entry)
{
    FDescriptors -= entry->Descriptors;
    // Erased from the index first, since the key used here lives in the list node that the next
    // line frees.
    FIndex.erase(entry->Path);
    FEntries.erase(entry);
}
