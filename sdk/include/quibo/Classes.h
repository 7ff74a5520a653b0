#pragma once
// Root of the object model: run-time class names and the parent-class chain.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#define QB_API __attribute__((visibility("default")))

struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent;  // nullptr for TObject
};

class QB_API TObject {
public:
    virtual ~TObject();

    static const TClassInfo* StaticClassInfo();
    virtual const TClassInfo* ClassInfo() const { return StaticClassInfo(); }

    std::string ClassName() const { return ClassInfo()->Name; }
    // The parent class of this object's class; nullptr for TObject itself.
    const TClassInfo* ClassParent() const { return ClassInfo()->Parent; }
    // True when this class or one of its ancestors bears the given name.
    bool InheritsFrom(std::string_view className) const;
};

// One line in a class body gives it its run-time name and parent:
//   class TForm1 : public TForm { QB_CLASS(TForm1, TForm) ... };
// Members that follow the line are public.
#define QB_CLASS(Class, Parent)                                                          \
public:                                                                                  \
    using inherited = Parent;                                                            \
    static const ::TClassInfo* StaticClassInfo()                                         \
    {                                                                                    \
        static const ::TClassInfo info{#Class, Parent::StaticClassInfo()};               \
        return &info;                                                                    \
    }                                                                                    \
    const ::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }         \
                                                                                         \
public:

// Changes of components are stamped from one clock: a stamp is never given
// twice, so a component newer than a reading of the clock, or changed since,
// carries a later stamp. Changes that name no component (events assigned,
// fonts, menu items) are counted instead.
QB_API std::uint64_t qbChangeClock();
QB_API std::uint64_t qbNextChangeStamp();
QB_API void qbUntrackedChange();
QB_API std::uint64_t qbUntrackedChangeCount();

// Case-insensitive comparison of ASCII names, as component names are matched.
QB_API bool SameText(std::string_view a, std::string_view b);
QB_API std::string LowerCase(std::string_view s);
// Whether name is a plain identifier, [A-Za-z_][A-Za-z0-9_]*: what a
// component's name must be to name it in a page.
QB_API bool IsValidIdent(std::string_view name);

// A text most objects leave empty: the empty text costs one null pointer,
// not a string of its own.
class TSparseText {
public:
    const std::string& Get() const { return FText ? *FText : Empty(); }
    void Set(const std::string& value)
    {
        if (value.empty()) FText.reset();
        else if (FText) *FText = value;
        else FText = std::make_unique<std::string>(value);
    }

private:
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }
    std::unique_ptr<std::string> FText;
};

// A list most objects leave empty (owned components, child controls): the
// empty list costs one null pointer. Read like the vector it holds.
template <typename T>
class TSparseList {
public:
    std::size_t size() const { return FItems ? FItems->size() : 0; }
    bool empty() const { return size() == 0; }
    T at(std::size_t index) const
    {
        if (!FItems) throw std::out_of_range("list index out of range");
        return FItems->at(index);
    }
    T back() const { return FItems->back(); }
    const T* begin() const { return FItems ? FItems->data() : nullptr; }
    const T* end() const { return FItems ? FItems->data() + FItems->size() : nullptr; }
    void push_back(T item)
    {
        if (!FItems) FItems = std::make_unique<std::vector<T>>();
        FItems->push_back(item);
    }
    void erase(const T* position)
    {
        FItems->erase(FItems->begin() + (position - begin()));
        if (FItems->empty()) FItems.reset();
    }

private:
    std::unique_ptr<std::vector<T>> FItems;
};
