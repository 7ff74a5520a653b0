#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <quibo/Classes.h>

class TStrings;

// A component belongs to its owner, which frees it; it is found among the
// owner's components by name, regardless of case.
class QB_API TComponent : public TObject {
    QB_CLASS(TComponent, TObject)

    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& value);

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }
    int ComponentIndex() const;
    TComponent* FindComponent(std::string_view name) const;

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Wide enough for a form handle.
    std::int64_t Tag() const { return FTag; }
    void SetTag(std::int64_t value)
    {
        FTag = value;
        Changed();
    }

    std::int32_t DesignInfo() const { return FDesignInfo; }
    void SetDesignInfo(std::int32_t value)
    {
        FDesignInfo = value;
        Changed();
    }

    // The stamp of the last change of this component's state; the server
    // renders again only what changed since it last looked.
    std::uint64_t ChangeStamp() const { return FChangeStamp; }
    // Stamps this component and tells the form that owns it (see
    // TScreen::TakeChangedForms).
    void Changed();

protected:
    // Frees every owned component, last first.
    void DestroyComponents();
    // After Name changed; those whose name others show tell them.
    virtual void NameChanged() {}
    // After a list of texts the component holds changed.
    virtual void StringsChanged(TStrings&) { Changed(); }
    // A form takes note of a change stamped in it or in what it owns and
    // says true; the walk up the owners stops there.
    virtual bool NoteChange(std::uint64_t) { return false; }

private:
    friend class TStrings;
    std::string FName;
    TComponent* FOwner = nullptr;
    TSparseList<TComponent*> FComponents;
    std::int64_t FTag = 0;
    std::int32_t FDesignInfo = 0;
    std::uint64_t FChangeStamp = 0;
};
