#pragma once

#include <cstdint>

#include "ECS/Entity.h"

namespace Orvek::ECS {

class World;

/// What SetParent did.
enum class ParentChange {
    Done,
    Refused,      ///< null entity, itself as parent, an invalid parent, or a change that would close a cycle
    ChainTooDeep, ///< the parent's ancestors go deeper than the cycle test follows; refused as well
};

/// Ancestors the cycle test follows before it gives up on a chain.
inline constexpr uint32_t kMaxAncestorSteps = 1000;

/// Makes newParent (0 for none) the entity's parent and keeps both child lists in step; refuses a change that
/// would close a cycle. Holds the World's lock throughout, so other threads see one change.
ParentChange SetParent(World& world, Entity entity, Entity newParent);

} // namespace Orvek::ECS
