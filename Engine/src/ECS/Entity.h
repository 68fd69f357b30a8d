#pragma once

#include <cstdint>

namespace Orvek::ECS {

/// Entity id: generation in the high 32 bits, index in the low 32 bits; 0 is never a live entity.
using Entity = uint64_t;

inline constexpr Entity kNullEntity = 0;

/// The slot index of an entity (its low 32 bits); pools address their sparse index with it.
constexpr uint32_t EntityIndex(Entity entity) { return static_cast<uint32_t>(entity); }
/// The generation of an entity (its high 32 bits).
constexpr uint32_t EntityGeneration(Entity entity) { return static_cast<uint32_t>(entity >> 32); }
constexpr Entity MakeEntity(uint32_t generation, uint32_t index)
{
    return (static_cast<Entity>(generation) << 32) | index;
}

} // namespace Orvek::ECS
