#include "Physics/ColliderLookup.h"

#include <mutex>

#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"

namespace Orvek::Physics {

namespace {

template <typename T>
void Fill(FirstCollider& out, FirstCollider::Kind kind, const T& c)
{
    out.kind = kind;
    out.isTrigger = c.isTrigger;
    out.friction = c.friction;
    out.bounciness = c.bounciness;
    out.layers = {c.categoryBits, c.collisionMask};
}

template <typename T>
T* Lookup(ECS::ComponentPool<T>* pool, Entity entity)
{
    return pool != nullptr ? pool->Get(entity) : nullptr;
}

} // namespace

ColliderPools::ColliderPools(ECS::World& world)
    : boxes(world.FindPool<ECS::BoxColliderComponent>()), spheres(world.FindPool<ECS::SphereColliderComponent>()),
      capsules(world.FindPool<ECS::CapsuleColliderComponent>()), meshes(world.FindPool<ECS::MeshColliderComponent>())
{
}

FirstCollider FindFirstCollider(ECS::World& world, Entity entity)
{
    std::lock_guard lock(world.GetMutex());
    return FindFirstCollider(ColliderPools(world), entity);
}

FirstCollider FindFirstCollider(const ColliderPools& pools, Entity entity)
{
    FirstCollider out;
    if (const auto* box = Lookup(pools.boxes, entity)) {
        Fill(out, FirstCollider::Kind::Box, *box);
        out.box = box;
        out.center = box->center;
    } else if (const auto* sphere = Lookup(pools.spheres, entity)) {
        Fill(out, FirstCollider::Kind::Sphere, *sphere);
        out.sphere = sphere;
        out.center = sphere->center;
    } else if (const auto* capsule = Lookup(pools.capsules, entity)) {
        Fill(out, FirstCollider::Kind::Capsule, *capsule);
        out.capsule = capsule;
        out.center = capsule->center;
    } else if (auto* mesh = Lookup(pools.meshes, entity)) {
        Fill(out, FirstCollider::Kind::Mesh, *mesh);
        out.mesh = mesh;
    }
    return out;
}

BodyLayerInfo FirstColliderLayers(const ColliderPools& pools, Entity entity)
{
    const auto layersOf = [](const auto& c) { return BodyLayerInfo{c.categoryBits, c.collisionMask}; };
    if (const auto* box = Lookup(pools.boxes, entity)) {
        return layersOf(*box);
    }
    if (const auto* sphere = Lookup(pools.spheres, entity)) {
        return layersOf(*sphere);
    }
    if (const auto* capsule = Lookup(pools.capsules, entity)) {
        return layersOf(*capsule);
    }
    if (const auto* mesh = Lookup(pools.meshes, entity)) {
        return layersOf(*mesh);
    }
    return {};
}

} // namespace Orvek::Physics
