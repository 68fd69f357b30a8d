#pragma once

// The collider that decides an entity's shape and filtering: the first in the order Box, Sphere, Capsule, Mesh.

#include "Physics/PhysicsTypes.h"

namespace Orvek::ECS {
class World;
struct BoxColliderComponent;
struct SphereColliderComponent;
struct CapsuleColliderComponent;
struct MeshColliderComponent;
} // namespace Orvek::ECS

namespace Orvek::Physics {

struct FirstCollider {
    enum class Kind : uint8_t { None, Box, Sphere, Capsule, Mesh };

    Kind kind = Kind::None;
    const ECS::BoxColliderComponent* box = nullptr;
    const ECS::SphereColliderComponent* sphere = nullptr;
    const ECS::CapsuleColliderComponent* capsule = nullptr;
    ECS::MeshColliderComponent* mesh = nullptr; ///< writable: the back-end fills it from the entity's mesh
    Math::Vector3 center;                       ///< zero for a mesh
    bool isTrigger = false;
    float friction = 0.5f;
    float bounciness = 0.0f;
    BodyLayerInfo layers; ///< 1 and all bits without a collider
};

/// The entity's deciding collider; kind None when it has none.
FirstCollider FindFirstCollider(ECS::World& world, Entity entity);

} // namespace Orvek::Physics
