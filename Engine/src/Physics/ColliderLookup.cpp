/*
 * Picks the one collider that stands for an entity and copies out its material, layers and shape
 * pointer. The order is tested in a single visitor that both the full look-up and the layers-only
 * look-up go through, so the two cannot disagree. The overload taking a World locks its mutex and
 * finds the pools; the others expect the caller to hold that lock.
 */
#include "Physics/ColliderLookup.h"

#include <mutex>
#include <type_traits>

#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"

namespace Orvek::Physics {

namespace {

template <typename T>
T* Lookup(ECS::ComponentPool<T>* pool, Entity entity)
{
    // A null pool reads as having no such collider.
    return pool != nullptr ? pool->Get(entity) : nullptr;
}

/// Calls visit(kind, collider) with the entity's deciding collider, if it has one: the only place that
/// knows the order.
template <typename Visit>
void VisitFirstCollider(const ColliderPools& pools, Entity entity, const Visit& visit)
{
    if (auto* box = Lookup(pools.boxes, entity)) {
        visit(FirstCollider::Kind::Box, *box);
    } else if (auto* sphere = Lookup(pools.spheres, entity)) {
        visit(FirstCollider::Kind::Sphere, *sphere);
    } else if (auto* capsule = Lookup(pools.capsules, entity)) {
        visit(FirstCollider::Kind::Capsule, *capsule);
    } else if (auto* mesh = Lookup(pools.meshes, entity)) {
        visit(FirstCollider::Kind::Mesh, *mesh);
    }
}

} // namespace

ColliderPools::ColliderPools(ECS::World& world)
    : boxes(world.FindPool<ECS::BoxColliderComponent>()), spheres(world.FindPool<ECS::SphereColliderComponent>()),
      capsules(world.FindPool<ECS::CapsuleColliderComponent>()), meshes(world.FindPool<ECS::MeshColliderComponent>())
{
}

FirstCollider FindFirstCollider(ECS::World& world, Entity entity)
{
    // Held while the pools are found and read. The returned pointers outlive it, so they are good
    // only while those components stay in place.
    std::lock_guard lock(world.GetMutex());
    return FindFirstCollider(ColliderPools(world), entity);
}

FirstCollider FindFirstCollider(const ColliderPools& pools, Entity entity)
{
    FirstCollider out;
    VisitFirstCollider(pools, entity, [&out](FirstCollider::Kind kind, auto& c) {
        using T = std::remove_cvref_t<decltype(c)>;
        out.kind = kind;
        out.isTrigger = c.isTrigger;
        out.friction = c.friction;
        out.bounciness = c.bounciness;
        out.layers = {c.categoryBits, c.collisionMask};
        // The callback is compiled once per collider type, and only the branch for T may assign,
        // as each pointer has its own type.
        if constexpr (std::is_same_v<T, ECS::BoxColliderComponent>) {
            out.box = &c;
        } else if constexpr (std::is_same_v<T, ECS::SphereColliderComponent>) {
            out.sphere = &c;
        } else if constexpr (std::is_same_v<T, ECS::CapsuleColliderComponent>) {
            out.capsule = &c;
        } else {
            out.mesh = &c;
        }
        if constexpr (!std::is_same_v<T, ECS::MeshColliderComponent>) {
            out.center = c.center;
        }
    });
    return out;
}

BodyLayerInfo FirstColliderLayers(const ColliderPools& pools, Entity entity)
{
    // Keeps its defaults when no collider is visited.
    BodyLayerInfo layers;
    VisitFirstCollider(pools, entity, [&layers](FirstCollider::Kind, const auto& c) {
        layers = {c.categoryBits, c.collisionMask};
    });
    return layers;
}

} // namespace Orvek::Physics
