#pragma once

#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {
class World;
}
namespace Orvek::Physics {
class IPhysicsBackend;
class IPhysicsBackend2D;
} // namespace Orvek::Physics

// The built-in action-game rules, applied once per game frame: contact and overlap damage, stomping, hazards,
// pickups, health, death and respawn, victory and defeat, and the deferred destruction of what the rules kill.
// No state of their own: it lives in components and in the caller's pending-destroy list. A null World makes
// every function return at once.
namespace Orvek::Gameplay {

class CollisionEventSink;

using PendingDestroyList = std::vector<ECS::Entity>;

namespace GameplayLoop {

/// The back-end's contacts to events, damage and pickups, then clears them. A null back-end does nothing; a
/// null World only suppresses damage and pickups, a null sink only the events.
void ProcessCollisionEvents3D(ECS::World* world, Physics::IPhysicsBackend* physics, CollisionEventSink* events,
                              float dt, PendingDestroyList& pending);

/// Installs the back-end's four contact callbacks: events both ways (dt 0), and on collision or trigger enter
/// damage and pickups as for 3D contacts. They run inside the back-end's step and keep the three pointers and
/// the list; a null back-end does nothing, a null World or sink suppresses its part. The caller keeps all of
/// them alive while the callbacks stay installed.
void Wire2DCollisionCallbacks(Physics::IPhysicsBackend2D* physics, ECS::World* world, CollisionEventSink* events,
                              PendingDestroyList& pending);

/// a damages b, when a deals damage and b lives.
void ProcessContactDamage(ECS::World* world, ECS::Entity a, ECS::Entity b, PendingDestroyList& pending);
/// Pickup a collected by the player b.
void ProcessContactPickup(ECS::World* world, ECS::Entity a, ECS::Entity b, PendingDestroyList& pending);

/// Refills every trigger zone's inside list with the players inside its box (shape 0, boxSize the full size,
/// axis-aligned at the zone's position) or sphere (shape 1); the zone victory reads it.
void UpdateTriggerZones(ECS::World* world);

void CheckEnemyOverlaps2D(ECS::World* world, float unused, PendingDestroyList& pending);
void CheckHazardOverlaps(ECS::World* world, float dt, PendingDestroyList& pending);
void CheckPickupOverlaps2D(ECS::World* world, PendingDestroyList& pending);
void CheckPickupOverlaps3D(ECS::World* world, PendingDestroyList& pending);
void UpdateHealth(ECS::World* world, float dt, PendingDestroyList& pending);
/// True when a triggered game over has waited out its delay.
bool UpdateGameOverState(ECS::World* world, float dt);
/// Queues every listed entity that still has a transform for destruction, then empties the list.
void FlushPendingDestroys(ECS::World* world, PendingDestroyList& pending);

/// One of the four player kinds: platformer, top-down 2D, first- or third-person.
bool IsPlayer(const ECS::World& world, ECS::Entity entity);

} // namespace GameplayLoop
} // namespace Orvek::Gameplay
