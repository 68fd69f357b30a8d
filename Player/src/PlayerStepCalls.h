#pragma once

#include <type_traits>

#include "PlayerServiceTable.h"
#include "PlayerServices.h"

// Turns a service's member function or a free function into a step of the table. A member function is called
// on the player's one service of its class; either kind may take the frame's dt as a float. Only functions
// that return bool may end their phase, and they are named with CallOrEnd so the table shows it.
namespace PlayerStepCalls {

template <class F>
struct Callable;
template <class S, class R>
struct Callable<R (S::*)()> {
    using Service = S;
    using Result = R;
    static constexpr bool takesDt = false;
};
template <class S, class R>
struct Callable<R (S::*)(float)> {
    using Service = S;
    using Result = R;
    static constexpr bool takesDt = true;
};
template <class R>
struct Callable<R (*)(PlayerServices&)> {
    using Service = void;
    using Result = R;
    static constexpr bool takesDt = false;
};
template <class R>
struct Callable<R (*)(PlayerServices&, float)> {
    using Service = void;
    using Result = R;
    static constexpr bool takesDt = true;
};

template <auto F, bool MayEnd>
bool Invoke(PlayerServices& services, float dt)
{
    using Traits = Callable<decltype(F)>;
    static_assert(std::is_same_v<typename Traits::Result, bool> == MayEnd,
                  "CallOrEnd takes a function returning bool, Call one returning void");
    const auto call = [&]() {
        if constexpr (std::is_void_v<typename Traits::Service>) {
            if constexpr (Traits::takesDt) {
                return F(services, dt);
            } else {
                return F(services);
            }
        } else {
            auto& service = services.Get<typename Traits::Service>();
            if constexpr (Traits::takesDt) {
                return (service.*F)(dt);
            } else {
                return (service.*F)();
            }
        }
    };
    if constexpr (MayEnd) {
        return call();
    } else {
        call();
        return true;
    }
}

template <class T>
void Own(PlayerServices& services)
{
    services.Own<T>();
}

template <class S>
S ServiceOf(void (S::*)(Orvek::Scripting::ScriptServices&));

template <auto F>
void AddTo(PlayerServices& services, Orvek::Scripting::ScriptServices& value)
{
    (services.Get<decltype(ServiceOf(F))>().*F)(value);
}

} // namespace PlayerStepCalls

/// A step that always lets its phase go on.
template <auto F>
inline constexpr PlayerStepFunction Call = &PlayerStepCalls::Invoke<F, false>;
/// A step that ends its phase when F returns false.
template <auto F>
inline constexpr PlayerStepFunction CallOrEnd = &PlayerStepCalls::Invoke<F, true>;
/// An ownership row's adder for service type T.
template <class T>
inline constexpr void (*Own)(PlayerServices&) = &PlayerStepCalls::Own<T>;
/// A script-service row's adder: the service's member function that writes into the value.
template <auto F>
inline constexpr void (*AddTo)(PlayerServices&, Orvek::Scripting::ScriptServices&) = &PlayerStepCalls::AddTo<F>;
