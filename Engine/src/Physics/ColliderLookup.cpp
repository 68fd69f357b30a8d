#include "Physics/ColliderLookup.h"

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

} // namespace

FirstCollider FindFirstCollider(ECS::World& world, Entity entity)
{
    FirstCollider out;
    if (const auto* box = world.GetComponent<ECS::BoxColliderComponent>(entity)) {
        Fill(out, FirstCollider::Kind::Box, *box);
        out.box = box;
        out.center = box->center;
    } else if (const auto* sphere = world.GetComponent<ECS::SphereColliderComponent>(entity)) {
        Fill(out, FirstCollider::Kind::Sphere, *sphere);
        out.sphere = sphere;
        out.center = sphere->center;
    } else if (const auto* capsule = world.GetComponent<ECS::CapsuleColliderComponent>(entity)) {
        Fill(out, FirstCollider::Kind::Capsule, *capsule);
        out.capsule = capsule;
        out.center = capsule->center;
    } else if (auto* mesh = world.GetComponent<ECS::MeshColliderComponent>(entity)) {
        Fill(out, FirstCollider::Kind::Mesh, *mesh);
        out.mesh = mesh;
    }
    return out;
}

} // namespace Orvek::Physics
