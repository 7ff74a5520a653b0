#pragma once
// Root of the object model: run-time class names and the parent-class chain.
#include <string>
#include <string_view>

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

// Case-insensitive comparison of ASCII names, as component names are matched.
QB_API bool SameText(std::string_view a, std::string_view b);
QB_API std::string LowerCase(std::string_view s);
