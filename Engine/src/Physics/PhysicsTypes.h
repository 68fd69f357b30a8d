#pragma once

// Plain records that cross the 3D physics interface; no physics-library type appears here.

#include <cstdint>

#include "ECS/Entity.h"
#include "Math/MathTypes.h"

namespace Orvek::Physics {

using ECS::Entity;

/// Result of a ray cast; all zero (hit false) by default.
struct RaycastHit {
    bool hit = false;
    float distance = 0.0f; ///< from the ray origin to point, along the ray
    Math::Vector3 point;   ///< world space
    Math::Vector3 normal;  ///< world space; zero where the query does not compute it
    Entity entity = 0;     ///< owner of the hit body; 0 when it belongs to no entity
};

/// Enter or exit event of two entities' bodies.
struct Contact3D {
    Entity entityA = 0;
    Entity entityB = 0;
    Math::Vector3 point;  ///< world space; zero for exit events
    Math::Vector3 normal; ///< world space; zero for exit events
    bool isExit = false;
    bool isTrigger = false; ///< either side is a trigger
};

/// Where a character ended up after a move and what it stands on.
struct CharacterMoveResult {
    Math::Vector3 position;
    Math::Vector3 groundNormal{0.0f, 1.0f, 0.0f};
    Math::Vector3 groundVelocity;
    int32_t groundState = 2; ///< 0 on ground, 1 on steep ground, 2 unsupported or in the air
};

/// Result of the pure overlap tests; all zero by default.
struct OverlapContact {
    bool overlapping = false;
    Math::Vector3 normal;
    Math::Vector3 point;
    float depth = 0.0f; ///< penetration depth
};

struct AABB {
    Math::Vector3 min;
    Math::Vector3 max;
};

/// A ray; casts scale direction by their maximum distance without normalising it.
struct Ray {
    Math::Vector3 origin;
    Math::Vector3 direction;
};

/// Collision filter of one body: the categories it is in and the ones it collides with.
struct BodyLayerInfo {
    uint32_t categoryBits = 1u;
    uint32_t collisionMask = 0xFFFFFFFFu;
};

/// Query mask that lets every layer pass.
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

} // namespace Orvek::Physics
