#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <quibo/Classes.h>

// A component belongs to its owner, which frees it; it is found among the
// owner's components by name, regardless of case.
class QB_API TComponent : public TObject {
    QB_CLASS(TComponent, TObject)

    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }
    int ComponentIndex() const;
    TComponent* FindComponent(std::string_view name) const;

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Wide enough for a form handle.
    std::int64_t Tag() const { return FTag; }
    void SetTag(std::int64_t value) { FTag = value; }

    std::int32_t DesignInfo() const { return FDesignInfo; }
    void SetDesignInfo(std::int32_t value) { FDesignInfo = value; }

protected:
    // Frees every owned component, last first.
    void DestroyComponents();

private:
    std::string FName;
    TComponent* FOwner = nullptr;
    TSparseList<TComponent*> FComponents;
    std::int64_t FTag = 0;
    std::int32_t FDesignInfo = 0;
};
