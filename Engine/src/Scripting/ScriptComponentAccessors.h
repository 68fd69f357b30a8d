#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "ECS/World.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptServices.h"

// Script accessors made from a (component, member) pair, so that a binding module's table names the field and
// nothing else: ORVEK_SCRIPT_ROW("float Light_GetRange(uint64)", Get<&LightComponent::range, 10.0f>).
// Every accessor reads the World of the running script's host and looks the component up once; without a World or the
// component a getter returns its default and a setter does nothing. None adds a component.
namespace Orvek::Scripting::Accessors {

/// The entity's C in the running script's World, or null.
template <typename C>
C* Find(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<C>(entity) : nullptr;
}

/// Presence test: true when the running script's World holds a C for the entity.
template <typename C>
bool Has(uint64_t entity)
{
    const ECS::World* world = ActiveScriptServices().world;
    return world != nullptr && world->HasComponent<C>(entity);
}

template <auto Member>
struct MemberOf;
template <typename C, typename R, R C::*M>
struct MemberOf<M> {
    using Component = C;
    using Value = R;
    /// How a setter takes the value: scalars by value, the rest by constant reference ("const T &in").
    using Param = std::conditional_t<std::is_scalar_v<R>, R, const R&>;
};

template <auto Member>
using ValueOf = typename MemberOf<Member>::Value;
template <auto Member>
using ComponentOf = typename MemberOf<Member>::Component;

/// The field's value; Default (one value, optional) when there is nothing to read, else the zero value.
template <auto Member, auto... Default>
ValueOf<Member> Get(uint64_t entity)
{
    static_assert(sizeof...(Default) <= 1, "one default at most");
    if (const auto* component = Find<ComponentOf<Member>>(entity)) {
        return component->*Member;
    }
    if constexpr (sizeof...(Default) == 0) {
        return ValueOf<Member>{};
    } else {
        return static_cast<ValueOf<Member>>((Default, ...));
    }
}

/// A narrow integer field (a byte, an enum) read as a script "int".
template <auto Member, int32_t... Default>
int32_t GetInt(uint64_t entity)
{
    static_assert(sizeof...(Default) <= 1, "one default at most");
    if (const auto* component = Find<ComponentOf<Member>>(entity)) {
        return static_cast<int32_t>(component->*Member);
    }
    if constexpr (sizeof...(Default) == 0) {
        return 0;
    } else {
        return (Default, ...);
    }
}

/// Stores the argument unchanged.
template <auto Member>
void Set(uint64_t entity, typename MemberOf<Member>::Param value)
{
    if (auto* component = Find<ComponentOf<Member>>(entity)) {
        component->*Member = value;
    }
}

/// Stores an int from 0 to Max; the test is unsigned, so a negative value is out of range and changes nothing.
template <auto Member, uint32_t Max>
void SetRanged(uint64_t entity, int32_t value)
{
    if (static_cast<uint32_t>(value) > Max) {
        return;
    }
    if (auto* component = Find<ComponentOf<Member>>(entity)) {
        component->*Member = static_cast<ValueOf<Member>>(value);
    }
}

/// A Vector3 field from three floats, stored as x, y, z.
template <auto Member>
void SetXYZ(uint64_t entity, float x, float y, float z)
{
    if (auto* component = Find<ComponentOf<Member>>(entity)) {
        component->*Member = Math::Vector3{x, y, z};
    }
}

/// The number of entries of a list field, as a script "int".
template <auto Member>
int32_t Count(uint64_t entity)
{
    const auto* component = Find<ComponentOf<Member>>(entity);
    return component != nullptr ? static_cast<int32_t>((component->*Member).size()) : 0;
}

/// The entry of a list field at index; the zero value for an index below 0 or not below the count.
template <auto Member>
auto At(uint64_t entity, int32_t index) -> typename std::remove_cvref_t<ValueOf<Member>>::value_type
{
    using Entry = typename std::remove_cvref_t<ValueOf<Member>>::value_type;
    const auto* component = Find<ComponentOf<Member>>(entity);
    if (component == nullptr || index < 0 || static_cast<uint64_t>(index) >= (component->*Member).size()) {
        return Entry{};
    }
    return (component->*Member)[static_cast<std::size_t>(index)];
}

} // namespace Orvek::Scripting::Accessors
