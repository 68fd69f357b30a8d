#pragma once

// The collider that decides an entity's shape and filtering: the first in the order Box, Sphere, Capsule, Mesh.

#include "Physics/PhysicsTypes.h"

namespace Orvek::ECS {
class World;
template <typename T>
class ComponentPool;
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

/// The four collider pools of a World, found once; look-ups through them take no lock, so hold the World's
/// mutex while using them.
struct ColliderPools {
    explicit ColliderPools(ECS::World& world);

    ECS::ComponentPool<ECS::BoxColliderComponent>* boxes = nullptr;
    ECS::ComponentPool<ECS::SphereColliderComponent>* spheres = nullptr;
    ECS::ComponentPool<ECS::CapsuleColliderComponent>* capsules = nullptr;
    ECS::ComponentPool<ECS::MeshColliderComponent>* meshes = nullptr;
};

/// The entity's deciding collider; kind None when it has none. Takes the World's lock once.
FirstCollider FindFirstCollider(ECS::World& world, Entity entity);
/// The same through pools already found.
FirstCollider FindFirstCollider(const ColliderPools& pools, Entity entity);
/// Only the layers of the entity's deciding collider (1 and all bits without one), through pools already found.
BodyLayerInfo FirstColliderLayers(const ColliderPools& pools, Entity entity);

} // namespace Orvek::Physics
