#pragma once
// A completion handler of a connection's object. It keeps the object alive,
// and whatever it throws ends the object's connection through its Fail: a
// failing step never leaves a socket that nobody will close.
#include <exception>
#include <memory>
#include <utility>

template <class Self, class F>
auto qbGuardedStep(std::shared_ptr<Self> self, F f)
{
    return [self = std::move(self), f = std::move(f)](auto&&... args) mutable {
        try {
            f(std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            self->Fail(e.what());
        } catch (...) {
            self->Fail("unknown exception");
        }
    };
}
