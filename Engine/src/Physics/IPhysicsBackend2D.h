#pragma once

// The 2D physics service of the player: the x/y plane of the transforms, metres, seconds, radians.

#include <cstdint>
#include <functional>
#include <vector>

#include "ECS/Entity.h"
#include "Math/MathTypes.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Physics {

/// Argument of the four contact callbacks; point and normal are set for collision-enter events only.
struct Contact2D {
    ECS::Entity entityA = 0;
    ECS::Entity entityB = 0;
    Math::Vector2 point;  ///< world position
    Math::Vector2 normal; ///< unit vector from A towards B
};

/// Result of a 2D ray cast.
struct RaycastHit2D {
    ECS::Entity entity = 0; ///< 0 when the body belongs to no entity
    Math::Vector2 point;
    Math::Vector2 normal;
    float distance = 0.0f; ///< metres from the ray origin
};

using Contact2DCallback = std::function<void(const Contact2D&)>;

class IPhysicsBackend2D {
public:
    virtual ~IPhysicsBackend2D() = default;

    /// Keeps the World (not owned) and creates the physics world; null leaves the back-end uninitialised.
    virtual void Initialize(ECS::World* world) = 0;
    /// Simulates exactly dt seconds; nothing before Initialize or when dt is not above 0.
    virtual void Step(float dt) = 0;
    /// Drops every body, joint and active pair; the callbacks stay installed.
    virtual void Shutdown() = 0;
    /// Creates and removes bodies now and reports their first contacts, without a full step.
    virtual void SyncBodies() = 0;
    /// Non-finite values are ignored.
    virtual void SetGravity(const Math::Vector2& gravity) = 0;
    virtual Math::Vector2 GetGravity() const = 0;
    /// Sub-steps per step become max(1, iterations / 2).
    virtual void SetIterations(uint32_t iterations) = 0;
    /// Unused; does nothing.
    virtual void ReservedSlot8() = 0;
    /// Closest non-sensor hit within maxDistance along direction (any length) of a shape that passes mask.
    virtual bool Raycast(const Math::Vector2& origin, const Math::Vector2& direction, float maxDistance,
                         RaycastHit2D& hit, uint32_t mask) = 0;
    /// Every hit along the ray, sensors included, nearest first; one per shape crossed.
    virtual std::vector<RaycastHit2D> RaycastAll(const Math::Vector2& origin, const Math::Vector2& direction,
                                                 float maxDistance, uint32_t mask) = 0;
    /// Entities near the circle whose transform position lies inside it.
    virtual bool OverlapCircle(const Math::Vector2& centre, float radius, std::vector<ECS::Entity>& results,
                               uint32_t mask) = 0;
    /// Entities whose shapes' broad-phase boxes overlap the box, once per shape.
    virtual bool OverlapBox(const Math::Vector2& centre, const Math::Vector2& halfExtents,
                            std::vector<ECS::Entity>& results, uint32_t mask) = 0;
    /// An empty callable switches the event off.
    virtual void SetCollisionEnterCallback(Contact2DCallback callback) = 0;
    virtual void SetCollisionExitCallback(Contact2DCallback callback) = 0;
    virtual void SetTriggerEnterCallback(Contact2DCallback callback) = 0;
    virtual void SetTriggerExitCallback(Contact2DCallback callback) = 0;
    /// Bodies created afterwards that are not static get continuous collision against moving bodies too.
    virtual void SetBulletMode(bool on) = 0;
    /// (vx, vy, 0); false, velocity untouched, when the entity has no body.
    virtual bool GetBodyVelocity(ECS::Entity entity, Math::Vector3& velocity) = 0;
    /// Sets the body's velocity; moves it (angle 0) only when it is dynamic. z is ignored.
    virtual void SetBodyState(ECS::Entity entity, const Math::Vector3& position,
                              const Math::Vector3& linearVelocity) = 0;
    /// Display name for logs.
    virtual const char* GetName() const = 0;
};

} // namespace Orvek::Physics
