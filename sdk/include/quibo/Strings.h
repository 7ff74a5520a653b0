#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quibo/Classes.h>

// An ordered list of texts, as the line and item lists of controls hold.
class TComponent;

// The lines of a component tell it of every change; copies take the texts
// only, never the component.
class QB_API TStrings {
public:
    TStrings() = default;
    explicit TStrings(TComponent* owner) : FOwner(owner) {}
    TStrings(const TStrings& other) : FItems(other.FItems) {}
    TStrings(TStrings&& other) noexcept : FItems(std::move(other.FItems)) {}
    TStrings& operator=(const TStrings& other)
    {
        if (this != &other) {
            FItems = other.FItems;
            Changed();
        }
        return *this;
    }
    TStrings& operator=(TStrings&& other)
    {
        if (this != &other) {
            FItems = std::move(other.FItems);
            Changed();
        }
        return *this;
    }

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Strings(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    void SetStrings(int index, const std::string& value)
    {
        FItems.at(static_cast<std::size_t>(index)) = value;
        Changed();
    }
    const std::string& operator[](int index) const { return Strings(index); }

    int Add(const std::string& value);
    void Insert(int index, const std::string& value);
    void Delete(int index);
    void Clear()
    {
        FItems.clear();
        Changed();
    }
    // Index of the first text equal to value ignoring case, or -1.
    int IndexOf(std::string_view value) const;

    // Every line followed by CR LF; setting splits at CR LF, CR or LF.
    std::string Text() const;
    void SetText(std::string_view text);

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    bool operator==(const TStrings& other) const { return FItems == other.FItems; }

private:
    void Changed();
    std::vector<std::string> FItems;
    TComponent* FOwner = nullptr;
};
