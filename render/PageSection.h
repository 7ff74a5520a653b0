#pragma once
// One ordered list of page entries under construction. Entries are kept as a
// single text, each followed by CR LF, so joining sections into the page is
// a plain append and a large form costs no more than its length.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

class TPageSection {
public:
    // One entry; it may itself hold CR-separated lines.
    void Add(std::string_view entry)
    {
        FText.append(entry);
        EndEntry();
    }
    // One entry made of pieces joined with nothing between them.
    template <typename... TPieces>
    void AddJoined(const TPieces&... pieces)
    {
        (FText.append(pieces), ...);
        EndEntry();
    }
    // One entry: indent blanks, then the line.
    void AddIndented(std::size_t indent, std::string_view line)
    {
        FText.append(indent, ' ');
        FText.append(line);
        EndEntry();
    }
    // Every entry of other, in order.
    void AddEntries(const TPageSection& other)
    {
        FText.append(other.FText);
        FCount += other.FCount;
    }

    std::size_t Count() const { return FCount; }
    // The entries, each followed by CR LF.
    const std::string& Text() const { return FText; }
    std::string TakeText() { return std::move(FText); }
    void Reserve(std::size_t size) { FText.reserve(size); }

    // Lets a failed addition be taken back whole.
    struct TMark {
        std::size_t Size, Count;
    };
    TMark Mark() const { return {FText.size(), FCount}; }
    void Rewind(TMark mark)
    {
        FText.resize(mark.Size);
        FCount = mark.Count;
    }

private:
    void EndEntry()
    {
        FText.append("\r\n");
        ++FCount;
    }

    std::string FText;
    std::size_t FCount = 0;
};
