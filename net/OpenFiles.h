#pragma once
// The files the listener sent lately, by request path, with what their
// answers need worked out once: the lookup, the compressed copies, the
// validators and the fields of each answer; a small file's bytes, a larger
// one's open descriptor. A repeat request costs a stat of the file as it
// was asked for (links followed, so a link moved to another file counts)
// and an lstat of each copy it could be sent as: a file or copy changed,
// replaced or removed on disk is noticed by the very next request, as
// without the cache, and its entry is made anew. Names beside the file
// that hold no usable copy are looked at again at most once a second (a
// copy made while its file stays as it was is taken up within a second;
// until then the plain file goes, as it did). Bounded in entries and in
// descriptors held; the least recently used entry goes first, and its
// descriptors close once no answer still sends from them. I/O side only.
#include "ContentCoding.h"
#include "DocFiles.h"
#include "FileAnswer.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// Files up to this size are kept in memory and go out with their head in
// one write; larger ones are sent from their descriptor.
inline constexpr std::uint64_t kOpenFileInMemory = 16 * 1024;

// One representation of a file, open: the plain file or a compressed copy.
struct TOpenFile {
    TOpenFile() = default;
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;
    ~TOpenFile();

    int Fd = -1;       // -1 when Bytes holds the file
    std::string Bytes; // the whole file, when it is small
    std::uint64_t Size = 0;
    TDocValidators Validators;
    TFileFields Fields;
};

// What a file's name showed when its entry was made: the object, its size
// and time; all zero for no regular file.
struct TFileStamp {
    std::uint64_t Device = 0, Inode = 0, Size = 0;
    std::int64_t Seconds = 0, Nanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;
};

// A found file the listener sends, and its fresh compressed copies.
struct TOpenDocument {
    std::shared_ptr<const TDocLookup> Lookup;
    bool WithoutCore = false;  // a GET or HEAD of it goes out without the core's handler
    TCodingsAvailable Copies;  // fresh regular copies beside the file (they make the answer vary)
    // By TContentCoding: the plain file, always open; a copy when it was
    // fresh and could be opened.
    std::array<std::unique_ptr<TOpenFile>, 3> Files;
    // What each request compares: the file as asked, then each copy's name.
    std::array<std::string, 3> Names;
    std::array<TFileStamp, 3> Stamps;
};

class TOpenFiles {
public:
    struct TBounds {
        std::size_t Entries = 256;
        std::size_t Descriptors = 512;
    };
    TOpenFiles() = default;
    explicit TOpenFiles(TBounds bounds) : FBounds(bounds) {}

    // The entry of a request path, when there is one and nothing changed on
    // disk since it was made (a changed one is dropped); now is the time of
    // the request.
    std::shared_ptr<const TOpenDocument> Find(std::string_view path, std::chrono::steady_clock::time_point now);
    // Opens what lookup found (Found, the file listed) for path and keeps
    // it; null when the file cannot be opened as a regular file.
    std::shared_ptr<const TOpenDocument> Add(std::string_view path, std::shared_ptr<const TDocLookup> lookup,
                                             std::string_view cacheControl, bool withoutCore,
                                             std::chrono::steady_clock::time_point now);

    std::size_t Entries() const { return FEntries.size(); }
    std::size_t Descriptors() const { return FDescriptors; }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct TEntry {
        std::string Path;
        std::shared_ptr<const TOpenDocument> Document;
        std::size_t Descriptors = 0;
        std::chrono::steady_clock::time_point CopiesLooked; // at the names without a usable copy
    };
    using TList = std::list<TEntry>;

    void Drop(TList::iterator entry);

    TBounds FBounds;
    TList FEntries; // the most recently used first
    std::unordered_map<std::string, TList::iterator, THash, std::equal_to<>> FIndex;
    std::size_t FDescriptors = 0;
};
