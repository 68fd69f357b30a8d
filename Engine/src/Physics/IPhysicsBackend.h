#pragma once

// The 3D physics service of the player. Y up, metres, seconds, radians unless a field says degrees.

#include <vector>

#include "Physics/PhysicsTypes.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Physics {

class IPhysicsBackend {
public:
    virtual ~IPhysicsBackend() = default;

    /// The World whose components the back-end reads and writes; not owned. Bodies of the World before are
    /// dropped without contact events (call again after a World::Clear); new ones appear at the next step.
    virtual void SetWorld(ECS::World* world) = 0;
    /// One simulation step of length dt seconds; nothing before SetWorld or when dt is not above 0.
    virtual void Step(float dt) = 0;
    /// From now on simulate these entities (copied) instead of every entity with a collider; empty means gather.
    virtual void SetExternalEntityList(const std::vector<Entity>& entities) = 0;
    virtual void SetGravity(const Math::Vector3& gravity) = 0;
    virtual Math::Vector3 GetGravity() const = 0;
    /// Pure box test that touches no body; out's normal points from b towards a.
    virtual bool TestAABBOverlap(const AABB& a, const AABB& b, OverlapContact& out) const = 0;
    /// Pure sphere test that touches no body; out's normal points from A towards B.
    virtual bool TestSphereOverlap(const Math::Vector3& centreA, float radiusA, const Math::Vector3& centreB,
                                   float radiusB, OverlapContact& out) const = 0;
    /// Closest hit along ray.direction * maxDistance of a body whose categories meet layerMask.
    virtual RaycastHit Raycast(const Ray& ray, float maxDistance, uint32_t layerMask) = 0;
    /// Every hit along the ray, nearest first; normals are not computed.
    virtual std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask) = 0;
    /// Straight-down cast skipping the ignored entity's body; out keeps its normal and is untouched on a miss.
    virtual bool RaycastIgnoring(const Math::Vector3& origin, float maxDistance, RaycastHit& out, uint32_t layerMask,
                                 Entity ignored) = 0;
    /// Moves a box of box's size by velocity * dt and pushes it out of colliders; returns the new position.
    virtual Math::Vector3 MoveBox(const Math::Vector3& position, const Math::Vector3& velocity, const AABB& box,
                                  float dt, uint32_t layerMask) = 0;
    /// Creates (or replaces) the entity's capsule character at position.
    virtual void CreateCharacterController(Entity entity, float radius, float height,
                                           const Math::Vector3& position) = 0;
    virtual void RemoveCharacterController(Entity entity) = 0;
    virtual void RemoveAllCharacterControllers() = 0;
    /// Moves the entity's character with desiredVelocity for dt seconds.
    virtual CharacterMoveResult MoveCharacter(Entity entity, const Math::Vector3& desiredVelocity, float dt) = 0;
    virtual bool HasCharacterController(Entity entity) const = 0;
    /// Entities whose transform position lies in the sphere (bounds included).
    virtual std::vector<Entity> OverlapSphere(const Math::Vector3& centre, float radius, uint32_t layerMask) = 0;
    /// Entities whose transform position lies in the axis-aligned box (bounds included).
    virtual std::vector<Entity> OverlapBox(const Math::Vector3& centre, const Math::Vector3& halfExtents,
                                           uint32_t layerMask) = 0;
    /// Contact events of the steps since the last ClearContacts, in order.
    virtual const std::vector<Contact3D>& GetContacts() const = 0;
    virtual void ClearContacts() = 0;
    /// Unused; always 0.
    virtual int ReservedSlot21() = 0;
    /// The body's velocities; false when the entity has no body.
    virtual bool GetBodyVelocity(Entity entity, Math::Vector3& linear, Math::Vector3& angular) = 0;
    /// Teleports the entity's body and sets its velocities.
    virtual void SetBodyState(Entity entity, const Math::Vector3& position, const Math::Quaternion& rotation,
                              const Math::Vector3& linearVelocity, const Math::Vector3& angularVelocity) = 0;
    /// Display name for logs.
    virtual const char* GetName() const = 0;
};

} // namespace Orvek::Physics
