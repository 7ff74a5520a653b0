#pragma once
// An event of a component: assigned and called like the std::function it
// holds, but an unassigned one is a single null pointer. Most events of most
// controls are never assigned, and a form holds hundreds of them.
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename TFunction>
class TEventProperty {
public:
    TEventProperty() = default;
    TEventProperty(std::nullptr_t) {}
    TEventProperty(const TEventProperty& other) { Assign(other.Handler()); }
    TEventProperty(TEventProperty&&) noexcept = default;
    template <typename THandler>
        requires(!std::is_same_v<std::remove_cvref_t<THandler>, TEventProperty> &&
                 std::is_constructible_v<TFunction, THandler &&>)
    TEventProperty(THandler&& handler)
    {
        Assign(TFunction(std::forward<THandler>(handler)));
    }

    TEventProperty& operator=(const TEventProperty& other)
    {
        if (this != &other) Assign(other.Handler());
        return *this;
    }
    TEventProperty& operator=(TEventProperty&&) noexcept = default;
    TEventProperty& operator=(std::nullptr_t)
    {
        FHandler.reset();
        return *this;
    }
    template <typename THandler>
        requires(!std::is_same_v<std::remove_cvref_t<THandler>, TEventProperty> &&
                 std::is_constructible_v<TFunction, THandler &&>)
    TEventProperty& operator=(THandler&& handler)
    {
        Assign(TFunction(std::forward<THandler>(handler)));
        return *this;
    }

    explicit operator bool() const noexcept { return FHandler != nullptr; }
    friend bool operator==(const TEventProperty& event, std::nullptr_t) noexcept { return !event; }

    // An unassigned event throws std::bad_function_call, as std::function does.
    template <typename... TArgs>
    decltype(auto) operator()(TArgs&&... args) const
    {
        return Handler()(std::forward<TArgs>(args)...);
    }

    // The handler, or an empty function when none is assigned.
    const TFunction& Handler() const noexcept { return FHandler ? *FHandler : Unassigned(); }
    // Both forms, so that copying into a std::function takes the handler
    // rather than wrapping the event itself.
    operator const TFunction&() const& noexcept { return Handler(); }
    operator const TFunction&() & noexcept { return Handler(); }

private:
    static const TFunction& Unassigned() noexcept
    {
        static const TFunction none;
        return none;
    }
    void Assign(TFunction handler)
    {
        if (!handler) FHandler.reset();
        else if (FHandler) *FHandler = std::move(handler);
        else FHandler = std::make_unique<TFunction>(std::move(handler));
    }

    std::unique_ptr<TFunction> FHandler;
};
