/*
 * Applies the rules of play to the world: damage, pickups, trigger zones, health, respawning and
 * the end of the game. Physics contacts arrive through ContactPair, while the Check functions find
 * overlaps from positions and sizes alone; both ways use the same damage and pickup helpers.
 * Entities to be removed are gathered in a PendingDestroyList and destroyed later by
 * FlushPendingDestroys, so the rules can walk component lists without destroying anything in them.
 * UpdateGameOverState depends on the isDead flags and zone contents that the other functions leave
 * behind.
 */
#include "Gameplay/GameplayLoop.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Gameplay/CollisionEventSink.h"
#include "Logging/Logger.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Physics/PhysicsTypes.h"

namespace Orvek::Gameplay::GameplayLoop {

using namespace ECS;
using Physics::Body2DComponent;
using Physics::Body2DShapeType;

namespace {

using ull = unsigned long long;

// Half the width and height of an upright box centred on an entity's position.
struct HalfExtents {
    float x = 0.0f;
    float y = 0.0f;
};

// The boxes overlap when their centres are closer than the summed half sizes on both axes. Depth
// and rotation play no part, and boxes that merely touch do not count: two half widths of 0.5 at a
// distance of 1 are apart.
bool Overlap2D(const Math::Vector3& a, HalfExtents ha, const Math::Vector3& b, HalfExtents hb)
{
    return std::fabs(a.x - b.x) < ha.x + hb.x && std::fabs(a.y - b.y) < ha.y + hb.y;
}

// The platformer controller's size takes precedence over the physics body. Its radius is already a
// half width, but its height is a full one and is halved: a height of 1.8 gives 0.9.
HalfExtents PlayerExtents(World& world, Entity player)
{
    if (const auto* platformer = world.GetComponent<Platformer2DController>(player)) {
        return {platformer->collisionRadius, 0.5f * platformer->collisionHeight};
    }
    if (const auto* body = world.GetComponent<Body2DComponent>(player)) {
        return {body->boxHalfExtents.x, body->boxHalfExtents.y};
    }
    return {0.4f, 0.8f};
}

HalfExtents EnemyExtents(World& world, Entity enemy)
{
    if (const auto* body = world.GetComponent<Body2DComponent>(enemy)) {
        return {body->boxHalfExtents.x, body->boxHalfExtents.y};
    }
    return {0.4f, 0.4f};
}

HalfExtents HazardExtents(const Body2DComponent& body)
{
    if (body.shapeType == Body2DShapeType::Box) {
        return {body.boxHalfExtents.x, body.boxHalfExtents.y};
    }
    // Takes the farthest vertex on each axis and mirrors it about the centre, so the box may be
    // larger than the polygon: vertices from x = -0.2 to x = 1 give a half width of 1. A polygon
    // without vertices uses the default size below.
    if (body.shapeType == Body2DShapeType::Polygon && !body.polygonVertices.empty()) {
        HalfExtents extents;
        for (const Math::Vector2& vertex : body.polygonVertices) {
            extents.x = std::max(extents.x, std::fabs(vertex.x));
            extents.y = std::max(extents.y, std::fabs(vertex.y));
        }
        return extents;
    }
    return {0.5f, 0.5f};
}

// Unlike PlayerExtents this does not look at the platformer controller, so one player can have
// different sizes for pickups and for damage.
HalfExtents PickupCollectorExtents(World& world, Entity player)
{
    if (const auto* body = world.GetComponent<Body2DComponent>(player)) {
        return {body->boxHalfExtents.x, body->boxHalfExtents.y};
    }
    return {0.4f, 0.8f};
}

/// The shield takes what it can of the hit; the rest comes off the health.
void ApplyShieldedDamage(HealthComponent& health, float damage)
{
    // A hit of 30 on a shield of 20 and a health of 100 leaves no shield and a health of 90.
    // Health may drop below zero here, so callers follow up with ClampDeath.
    if (health.currentShield > 0.0f) {
        const float absorbed = std::min(damage, health.currentShield);
        health.currentShield -= absorbed;
        damage -= absorbed;
    }
    health.currentHealth -= damage;
}

// Sets the isDead flag that the other rules test; they do not judge death by the health value.
void ClampDeath(HealthComponent& health)
{
    if (health.currentHealth <= 0.0f) {
        health.currentHealth = 0.0f;
        health.isDead = true;
    }
}

void StartInvulnerability(HealthComponent& health)
{
    // With no invulnerability time set, a timer that is already running is left alone.
    if (health.invulnerabilityTime > 0.0f) {
        health.invulnerabilityTimer = health.invulnerabilityTime;
    }
}

/// Pushes a platformer victim away from the source's side.
void Knockback(World& world, Entity source, Entity victim, float force)
{
    // Without a force the victim keeps its velocity; going on would stop it dead.
    if (force <= 0.0f) {
        return;
    }
    auto* platformer = world.GetComponent<Platformer2DController>(victim);
    const auto* from = world.GetComponent<TransformComponent>(source);
    const auto* to = world.GetComponent<TransformComponent>(victim);
    if (platformer == nullptr || from == nullptr || to == nullptr) {
        return;
    }
    // Replaces the velocity instead of adding to it. With a force of 8, a source at x = 1 and a
    // victim at x = 3, the victim gets (8, 4); at equal x it is pushed to the left.
    platformer->velocity.x = (from->position.x < to->position.x ? 1.0f : -1.0f) * force;
    platformer->velocity.y = 0.5f * force;
    platformer->isGrounded = false;
}

// Kills the victim outright, past any shield or invulnerability, and bounces the stomper up at 60%
// of its jump force: 10 gives 6.
void Stomp(Entity stomper, Platformer2DController& platformer, Entity victim, HealthComponent& victimHealth,
           PendingDestroyList& pending)
{
    victimHealth.currentHealth = 0.0f;
    victimHealth.isDead = true;
    pending.push_back(victim);
    ORVEK_LOG_INFO(GAME, "STOMP: entity %llu stomped entity %llu", static_cast<ull>(stomper), static_cast<ull>(victim));
    platformer.velocity.y = platformer.jumpForce * 0.6f;
    platformer.isGrounded = false;
}

// Either the lasting flag or a running timer protects the entity.
bool Invulnerable(const HealthComponent& health) { return health.isInvulnerable || health.invulnerabilityTimer > 0.0f; }

/// The players, kind by kind in the rules' order; an entity of two kinds appears twice.
template <typename... Kinds>
std::vector<Entity> EntitiesOfKinds(const World& world)
{
    std::vector<Entity> found;
    (found.insert(found.end(), world.GetEntitiesWith<Kinds>().begin(), world.GetEntitiesWith<Kinds>().end()), ...);
    return found;
}

std::vector<Entity> Players2D(const World& world)
{
    return EntitiesOfKinds<Platformer2DController, TopDown2DController>(world);
}

/// One contact begin or end, 3D or 2D: the events both ways, then on a begin damage and pickups both ways.
void ContactPair(World* world, CollisionEventSink* events, Entity a, Entity b, bool isExit, bool isTrigger, float dt,
                 PendingDestroyList& pending)
{
    if (isExit) {
        if (events != nullptr) {
            if (isTrigger) {
                events->OnTriggerExit(a, b, dt);
                events->OnTriggerExit(b, a, dt);
            } else {
                events->OnCollisionExit(a, b, dt);
                events->OnCollisionExit(b, a, dt);
            }
        }
        return;
    }
    // Events go out before damage and pickups, so listeners see both entities as they were before
    // the hit. They are sent even when there is no world.
    if (events != nullptr) {
        if (isTrigger) {
            events->OnTriggerEnter(a, b, dt);
            events->OnTriggerEnter(b, a, dt);
        } else {
            events->OnCollisionEnter(a, b, dt);
            events->OnCollisionEnter(b, a, dt);
        }
    }
    if (world != nullptr) {
        // A contact does not say which side is the source or the pickup, so each rule runs both
        // ways round and returns early when the roles do not fit.
        ProcessContactDamage(world, a, b, pending);
        ProcessContactDamage(world, b, a, pending);
        ProcessContactPickup(world, a, b, pending);
        ProcessContactPickup(world, b, a, pending);
    }
}

/// The callback for one kind of 2D contact; 2D events carry no time.
Physics::Contact2DCallback Contact2DRule(World* world, CollisionEventSink* events, PendingDestroyList& pending,
                                         bool isExit, bool isTrigger)
{
    // The list is captured by reference and the world and sink as pointers, so all three must
    // outlive the callbacks or the callbacks must be set again.
    return [world, events, &pending, isExit, isTrigger](const Physics::Contact2D& contact) {
        ContactPair(world, events, contact.entityA, contact.entityB, isExit, isTrigger, 0.0f, pending);
    };
}

} // namespace

bool IsPlayer(const World& world, Entity entity)
{
    return world.HasComponent<Platformer2DController>(entity) || world.HasComponent<TopDown2DController>(entity) ||
           world.HasComponent<FirstPersonController>(entity) || world.HasComponent<ThirdPersonController>(entity);
}

void ProcessCollisionEvents3D(World* world, Physics::IPhysicsBackend* physics, CollisionEventSink* events, float dt,
                              PendingDestroyList& pending)
{
    if (physics == nullptr) {
        return;
    }
    // A copy: a handler may touch the back-end.
    const std::vector<Physics::Contact3D> contacts = physics->GetContacts();
    for (const Physics::Contact3D& contact : contacts) {
        ContactPair(world, events, contact.entityA, contact.entityB, contact.isExit, contact.isTrigger, dt, pending);
    }
    // Empties the back-end's list so that the next call does not handle the same contacts again.
    physics->ClearContacts();
}

void Wire2DCollisionCallbacks(Physics::IPhysicsBackend2D* physics, World* world, CollisionEventSink* events,
                              PendingDestroyList& pending)
{
    if (physics == nullptr) {
        return;
    }
    // The two flags are isExit and isTrigger, in that order.
    physics->SetCollisionEnterCallback(Contact2DRule(world, events, pending, false, false));
    physics->SetCollisionExitCallback(Contact2DRule(world, events, pending, true, false));
    physics->SetTriggerEnterCallback(Contact2DRule(world, events, pending, false, true));
    physics->SetTriggerExitCallback(Contact2DRule(world, events, pending, true, true));
}

// Here a deals the damage and b receives it. The checks run in a fixed order: a stomp by b, then
// the once-only list, then invulnerability, and only then the hit itself.
void ProcessContactDamage(World* world, Entity a, Entity b, PendingDestroyList& pending)
{
    if (world == nullptr) {
        return;
    }
    auto* source = world->GetComponent<DamageComponent>(a);
    auto* health = world->GetComponent<HealthComponent>(b);
    if (source == nullptr || health == nullptr || health->isDead) {
        return;
    }
    if (auto* platformer = world->GetComponent<Platformer2DController>(b);
        platformer != nullptr && platformer->velocity.y < -1.0f) {
        auto* sourceHealth = world->GetComponent<HealthComponent>(a);
        const auto* from = world->GetComponent<TransformComponent>(a);
        const auto* to = world->GetComponent<TransformComponent>(b);
        // A falling platformer clearly above a source that has health stomps it and takes no
        // damage. With b at y = 1.5, a at y = 1 and a fall speed of 4, 1.5 exceeds 1.3 and the
        // stomp counts.
        if (sourceHealth != nullptr && from != nullptr && to != nullptr && to->position.y > from->position.y + 0.3f) {
            Stomp(b, *platformer, a, *sourceHealth, pending);
            return;
        }
    }
    // Before the invulnerability test: a hit on an invulnerable target still spends a once-only source.
    if (source->damageOnce) {
        if (std::find(source->damagedEntities.begin(), source->damagedEntities.end(), b) !=
            source->damagedEntities.end()) {
            return;
        }
        source->damagedEntities.push_back(b);
    }
    if (Invulnerable(*health)) {
        return;
    }
    ApplyShieldedDamage(*health, source->damage);
    // Restarts the wait before health and shield regenerate in UpdateHealth.
    health->timeSinceLastDamage = 0.0f;
    ORVEK_LOG_INFO(GAME, "DAMAGE: entity %llu dealt %.1f to entity %llu (hp: %.1f/%.1f)", static_cast<ull>(a),
                   static_cast<double>(source->damage), static_cast<ull>(b), static_cast<double>(health->currentHealth),
                   static_cast<double>(health->maxHealth));
    StartInvulnerability(*health);
    Knockback(*world, a, b, source->knockbackForce);
    // Runs after the log line, which can therefore show health below zero.
    ClampDeath(*health);
    // Reached only by a hit that got through: a stomp, a repeated once-only hit or an invulnerable
    // target returns earlier and leaves the source in the world.
    if (source->destroyOnHit) {
        pending.push_back(a);
    }
}

// Here a is the pickup and b the collector. Other pairings return without effect, so callers may
// try both orders.
void ProcessContactPickup(World* world, Entity a, Entity b, PendingDestroyList& pending)
{
    if (world == nullptr) {
        return;
    }
    auto* pickup = world->GetComponent<PickupComponent>(a);
    if (pickup == nullptr || pickup->isCollected || !IsPlayer(*world, b)) {
        return;
    }
    // Type 0 heals up to the maximum: 80 of 100 with a value of 30 ends at 100. Other types change
    // nothing on the collector but still count as collected.
    if (pickup->type == 0) {
        if (auto* health = world->GetComponent<HealthComponent>(b)) {
            health->currentHealth = std::min(health->currentHealth + pickup->value, health->maxHealth);
        }
    }
    // Stops a contact and an overlap in the same frame from collecting the pickup twice.
    pickup->isCollected = true;
    if (!pickup->destroyOnPickup) {
        return;
    }
    // A pickup that comes back has to stay in the world, so it is hidden and given a timer, which
    // UpdateHealth counts down.
    if (pickup->canRespawn) {
        if (auto* transform = world->GetComponent<TransformComponent>(a)) {
            transform->visible = false;
        }
        pickup->respawnTimer = pickup->respawnTime;
    } else {
        pending.push_back(a);
    }
}

void UpdateTriggerZones(World* world)
{
    if (world == nullptr) {
        return;
    }
    // Gathered once and used for every zone.
    const std::vector<Entity> players =
        EntitiesOfKinds<Platformer2DController, TopDown2DController, FirstPersonController, ThirdPersonController>(
            *world);
    for (const Entity zoneEntity : world->GetEntitiesWith<TriggerZoneComponent>()) {
        auto* zone = world->GetComponent<TriggerZoneComponent>(zoneEntity);
        const auto* zoneTransform = world->GetComponent<TransformComponent>(zoneEntity);
        // The list is rebuilt on each call, so a player who has left drops out without an exit
        // event. A zone without a transform ends up empty.
        zone->entitiesInside.clear();
        if (zoneTransform == nullptr) {
            continue;
        }
        const Math::Vector3 centre = zoneTransform->position;
        for (const Entity player : players) {
            const auto* transform = world->GetComponent<TransformComponent>(player);
            // A player with two controller kinds is in the list twice, and the search keeps it
            // from being entered twice.
            if (transform == nullptr || player == zoneEntity ||
                std::find(zone->entitiesInside.begin(), zone->entitiesInside.end(), player) !=
                    zone->entitiesInside.end()) {
                continue;
            }
            const Math::Vector3 d = transform->position - centre;
            // Shape 1 is a sphere, compared by squared distance to save the root; other values are
            // a box. The box size is a full width, so 4 reaches 2 to either side. The test takes
            // the player's position as a point, and the border counts as inside.
            const bool inside = zone->shape == 1
                                    ? d.x * d.x + d.y * d.y + d.z * d.z <= zone->sphereRadius * zone->sphereRadius
                                    : std::fabs(d.x) <= 0.5f * zone->boxSize.x &&
                                          std::fabs(d.y) <= 0.5f * zone->boxSize.y &&
                                          std::fabs(d.z) <= 0.5f * zone->boxSize.z;
            if (inside) {
                zone->entitiesInside.push_back(player);
            }
        }
    }
}

// Enemies here are entities with both damage and health; those without health are left to
// CheckHazardOverlaps. An overlap is tested on every call, so staying in contact hurts again
// whenever the invulnerability timer has run out. Neither damageOnce nor destroyOnHit is
// consulted.
void CheckEnemyOverlaps2D(World* world, float, PendingDestroyList& pending)
{
    if (world == nullptr) {
        return;
    }
    for (const Entity p : Players2D(*world)) {
        const auto* playerTransform = world->GetComponent<TransformComponent>(p);
        auto* playerHealth = world->GetComponent<HealthComponent>(p);
        if (playerTransform == nullptr || playerHealth == nullptr || playerHealth->isDead) {
            continue;
        }
        const HalfExtents playerExtents = PlayerExtents(*world, p);
        auto* platformer = world->GetComponent<Platformer2DController>(p);
        for (const Entity e : world->GetEntitiesWith<DamageComponent>()) {
            if (e == p) {
                continue;
            }
            const auto* damage = world->GetComponent<DamageComponent>(e);
            auto* enemyHealth = world->GetComponent<HealthComponent>(e);
            const auto* enemyTransform = world->GetComponent<TransformComponent>(e);
            if (enemyHealth == nullptr || enemyHealth->isDead || enemyTransform == nullptr ||
                !Overlap2D(playerTransform->position, playerExtents, enemyTransform->position,
                           EnemyExtents(*world, e))) {
                continue;
            }
            // The same stomp test as in ProcessContactDamage. It comes before the invulnerability
            // test, so an invulnerable player can still stomp.
            if (platformer != nullptr && platformer->velocity.y < -1.0f &&
                playerTransform->position.y > enemyTransform->position.y + 0.3f) {
                Stomp(p, *platformer, e, *enemyHealth, pending);
                continue;
            }
            // Tested for each enemy, so a hit that starts the timer protects the player from the
            // remaining enemies in this pass. With an invulnerability time of 0, each overlapping
            // enemy hits.
            if (Invulnerable(*playerHealth)) {
                continue;
            }
            ApplyShieldedDamage(*playerHealth, damage->damage);
            playerHealth->timeSinceLastDamage = 0.0f;
            StartInvulnerability(*playerHealth);
            Knockback(*world, e, p, damage->knockbackForce);
            ClampDeath(*playerHealth);
            ORVEK_LOG_INFO(GAME, "ENEMY DAMAGE: entity %llu dealt %.1f to player %llu (hp: %.1f/%.1f)",
                           static_cast<ull>(e), static_cast<double>(damage->damage), static_cast<ull>(p),
                           static_cast<double>(playerHealth->currentHealth),
                           static_cast<double>(playerHealth->maxHealth));
        }
    }
}

// Hazards are damage sources with a 2D body and no health, so they cannot be stomped.
void CheckHazardOverlaps(World* world, float, PendingDestroyList&)
{
    if (world == nullptr) {
        return;
    }
    for (const Entity p : Players2D(*world)) {
        const auto* playerTransform = world->GetComponent<TransformComponent>(p);
        auto* playerHealth = world->GetComponent<HealthComponent>(p);
        // Tested once: every hazard overlapping this frame applies its damage.
        if (playerTransform == nullptr || playerHealth == nullptr || playerHealth->isDead ||
            Invulnerable(*playerHealth)) {
            continue;
        }
        const HalfExtents playerExtents = PlayerExtents(*world, p);
        for (const Entity h : world->GetEntitiesWith<DamageComponent>()) {
            auto* damage = world->GetComponent<DamageComponent>(h);
            const auto* transform = world->GetComponent<TransformComponent>(h);
            const auto* body = world->GetComponent<Body2DComponent>(h);
            if (world->HasComponent<HealthComponent>(h) || transform == nullptr || body == nullptr ||
                !Overlap2D(playerTransform->position, playerExtents, transform->position, HazardExtents(*body))) {
                continue;
            }
            // Invulnerable players were skipped above, so here, unlike in ProcessContactDamage,
            // they do not use up a once-only hazard. The list is emptied when UpdateHealth
            // respawns a player.
            if (damage->damageOnce) {
                if (std::find(damage->damagedEntities.begin(), damage->damagedEntities.end(), p) !=
                    damage->damagedEntities.end()) {
                    continue;
                }
                damage->damagedEntities.push_back(p);
            }
            ApplyShieldedDamage(*playerHealth, damage->damage);
            playerHealth->timeSinceLastDamage = 0.0f;
            ORVEK_LOG_INFO(GAME, "HAZARD: entity %llu dealt %.1f to player %llu (hp: %.1f/%.1f)", static_cast<ull>(h),
                           static_cast<double>(damage->damage), static_cast<ull>(p),
                           static_cast<double>(playerHealth->currentHealth),
                           static_cast<double>(playerHealth->maxHealth));
            StartInvulnerability(*playerHealth);
            Knockback(*world, h, p, damage->knockbackForce);
            ClampDeath(*playerHealth);
        }
    }
}

void CheckPickupOverlaps2D(World* world, PendingDestroyList& pending)
{
    if (world == nullptr) {
        return;
    }
    for (const Entity p : Players2D(*world)) {
        const auto* playerTransform = world->GetComponent<TransformComponent>(p);
        if (playerTransform == nullptr) {
            continue;
        }
        const HalfExtents extents = PickupCollectorExtents(*world, p);
        const std::vector<Entity> pickups = world->GetEntitiesWith<PickupComponent>();
        for (const Entity k : pickups) {
            const auto* pickup = world->GetComponent<PickupComponent>(k);
            const auto* transform = world->GetComponent<TransformComponent>(k);
            if (pickup == nullptr || pickup->isCollected || transform == nullptr) {
                continue;
            }
            // The pickup range serves as half the side of a square: a collector half width of 0.4
            // and a range of 0.5 reach a horizontal distance just under 0.9.
            const HalfExtents range{pickup->pickupRange, pickup->pickupRange};
            if (Overlap2D(playerTransform->position, extents, transform->position, range)) {
                // The second call covers a player that itself carries a pickup, with the other
                // entity as collector.
                ProcessContactPickup(world, k, p, pending);
                ProcessContactPickup(world, p, k, pending);
            }
        }
    }
}

// Tests spheres instead of boxes. A collector with two controller kinds is visited twice, but a
// pickup it has taken is then already marked as collected.
void CheckPickupOverlaps3D(World* world, PendingDestroyList& pending)
{
    if (world == nullptr) {
        return;
    }
    const std::vector<Entity> collectors =
        EntitiesOfKinds<ThirdPersonController, FirstPersonController, TopDown3DController>(*world);
    for (const Entity p : collectors) {
        const auto* playerTransform = world->GetComponent<TransformComponent>(p);
        if (playerTransform == nullptr) {
            continue;
        }
        const auto* capsule = world->GetComponent<CapsuleColliderComponent>(p);
        // Only the capsule's radius counts, not its height, and a collector without a capsule gets
        // 0.5.
        const float radius = capsule != nullptr ? capsule->radius : 0.5f;
        const std::vector<Entity> pickups = world->GetEntitiesWith<PickupComponent>();
        for (const Entity k : pickups) {
            const auto* pickup = world->GetComponent<PickupComponent>(k);
            const auto* transform = world->GetComponent<TransformComponent>(k);
            if (pickup == nullptr || pickup->isCollected || transform == nullptr) {
                continue;
            }
            const Math::Vector3 d = playerTransform->position - transform->position;
            // The distance includes the vertical part: a radius of 0.5 and a range of 1 collect
            // when the centres are less than 1.5 apart.
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < radius + pickup->pickupRange) {
                ProcessContactPickup(world, k, p, pending);
                ProcessContactPickup(world, p, k, pending);
            }
        }
    }
}

// Runs the health timers and then splits by state: the living regenerate, a dead player respawns
// or waits for the game-over rules, and other dead entities are queued for destruction. Pickup
// respawning is handled at the end.
void UpdateHealth(World* world, float dt, PendingDestroyList& pending)
{
    if (world == nullptr) {
        return;
    }
    // One GameOverComponent anywhere turns off respawning, so a dead player keeps the isDead flag
    // that UpdateGameOverState looks for.
    const bool hasGameOver = !world->GetEntitiesWith<GameOverComponent>().empty();
    const std::vector<Entity> entities = world->GetEntitiesWith<HealthComponent>();
    for (const Entity e : entities) {
        auto* health = world->GetComponent<HealthComponent>(e);
        if (health == nullptr) {
            continue;
        }
        // The timer may end slightly below zero, which Invulnerable treats as run out.
        if (health->invulnerabilityTimer > 0.0f) {
            health->invulnerabilityTimer -= dt;
        }
        health->timeSinceLastDamage += dt;
        if (!health->isDead) {
            // Hits reset timeSinceLastDamage, so the delay counts from the latest one. The rate is
            // per second: 5 with dt = 0.1 adds 0.5, up to the maximum.
            if (health->regenRate > 0.0f && health->timeSinceLastDamage >= health->regenDelay) {
                health->currentHealth = std::min(health->currentHealth + health->regenRate * dt, health->maxHealth);
            }
            if (health->shieldRegenRate > 0.0f && health->timeSinceLastDamage >= health->shieldRegenDelay) {
                health->currentShield =
                    std::min(health->currentShield + health->shieldRegenRate * dt, health->maxShield);
            }
            continue;
        }
        auto* ragdoll = world->GetComponent<RagdollComponent>(e);
        // Testing for a ragdoll that is not yet enabled makes this start once, not on every call
        // while the entity stays dead.
        if (ragdoll != nullptr && ragdoll->autoActivateOnDeath && !ragdoll->enabled) {
            ragdoll->enabled = true;
            ragdoll->active = true;
            ragdoll->settleTimer = 0.0f;
            ragdoll->blendTimer = 0.0f;
            ragdoll->blendWeight = 0.0f;
            if (auto* animator = world->GetComponent<AnimatorComponent>(e)) {
                // Saved before the next line clears it, or the animator's former state would be
                // lost.
                ragdoll->savedAnimatorFlag = animator->player.isPlaying;
                animator->player.isPlaying = false;
                animator->player.isPaused = false;
            }
        }
        if (IsPlayer(*world, e)) {
            if (hasGameOver) {
                continue; // the game-over rules take over
            }
            health->isDead = false;
            health->currentHealth = health->maxHealth;
            health->currentShield = health->maxShield;
            // A fixed second of protection after respawning, whatever the entity's own
            // invulnerability time is.
            health->invulnerabilityTimer = 1.0f;
            // Lets once-only sources hurt the player again after the respawn. The lists are
            // cleared whole, so other victims are forgotten too.
            for (const Entity source : world->GetEntitiesWith<DamageComponent>()) {
                world->GetComponent<DamageComponent>(source)->damagedEntities.clear();
            }
            if (auto* transform = world->GetComponent<TransformComponent>(e)) {
                transform->position = Math::Vector3(0.0f, 2.0f, 0.0f);
            }
            if (auto* platformer = world->GetComponent<Platformer2DController>(e)) {
                // Without this the player would carry the speed from before death into the new
                // life.
                platformer->velocity = Math::Vector3();
                platformer->isGrounded = false;
            }
            continue;
        }
        // Entities with an enabled ragdoll stay in the world as bodies. Others are queued on each
        // call until they are destroyed, so the list can hold duplicates.
        if (ragdoll == nullptr || !ragdoll->enabled) {
            pending.push_back(e);
        }
    }

    for (const Entity k : world->GetEntitiesWith<PickupComponent>()) {
        auto* pickup = world->GetComponent<PickupComponent>(k);
        if (!pickup->isCollected || !pickup->canRespawn) {
            continue;
        }
        // ProcessContactPickup set this timer to the respawn time; with 5 the pickup can be seen
        // and collected again after about five seconds.
        pickup->respawnTimer -= dt;
        if (pickup->respawnTimer <= 0.0f) {
            pickup->isCollected = false;
            if (auto* transform = world->GetComponent<TransformComponent>(k)) {
                transform->visible = true;
            }
        }
    }
}

namespace {

// Players without a HealthComponent cannot count as dead.
bool AnyPlayerDead(World& world)
{
    for (const Entity p :
         EntitiesOfKinds<Platformer2DController, TopDown2DController, FirstPersonController, ThirdPersonController>(
             world)) {
        if (const auto* health = world.GetComponent<HealthComponent>(p); health != nullptr && health->isDead) {
            return true;
        }
    }
    return false;
}

/// Whether there is at least one enemy, and whether every enemy is dead.
bool AllEnemiesDefeated(World& world)
{
    // Without this flag a level that has no enemies would be won at once. Destroyed enemies are
    // not seen either, so this check has to run after the last enemy is marked dead and before
    // FlushPendingDestroys removes it.
    bool anyEnemy = false;
    for (const Entity e : world.GetEntitiesWith<DamageComponent>()) {
        const auto* health = world.GetComponent<HealthComponent>(e);
        // Sources without health are hazards, and a player that deals damage is not its own enemy.
        if (health == nullptr || IsPlayer(world, e)) {
            continue;
        }
        anyEnemy = true;
        if (!health->isDead) {
            return false;
        }
    }
    return anyEnemy;
}

void Trigger(GameOverComponent& gameOver, bool victory)
{
    gameOver.isTriggered = true;
    gameOver.isVictory = victory;
    gameOver.elapsed = 0.0f;
    gameOver.isReady = false;
}

} // namespace

// Returns true once a triggered game over has waited out its delay, and on later calls while it
// stays triggered and ready. The first triggered component met decides the result, and those after
// it are not looked at.
bool UpdateGameOverState(World* world, float dt)
{
    if (world == nullptr) {
        return false;
    }
    const std::vector<Entity> entities = world->GetEntitiesWith<GameOverComponent>();
    for (const Entity e : entities) {
        auto* gameOver = world->GetComponent<GameOverComponent>(e);
        if (gameOver->isTriggered) {
            if (gameOver->isReady) {
                return true;
            }
            // The call that triggers the end adds no time, so the delay is counted from the next
            // one.
            gameOver->elapsed += dt;
            if (gameOver->elapsed >= gameOver->delay) {
                gameOver->isReady = true;
                return true;
            }
            return false;
        }
        // Defeat is tested before victory: a player who dies in the same frame as the last enemy
        // has lost.
        if (AnyPlayerDead(*world)) {
            Trigger(*gameOver, false);
            ORVEK_LOG_INFO(GAME, "Game Over triggered: DEFEAT");
            continue;
        }
        if (gameOver->victoryOnAllEnemiesDefeated && AllEnemiesDefeated(*world)) {
            Trigger(*gameOver, true);
            ORVEK_LOG_INFO(GAME, "Game Over triggered: VICTORY (all enemies defeated)");
            continue;
        }
        // Reads the list that UpdateTriggerZones filled, so that function has to run first for the
        // player's current position to count.
        if (gameOver->victoryTriggerEntity != kNullEntity) {
            const auto* zone = world->GetComponent<TriggerZoneComponent>(gameOver->victoryTriggerEntity);
            if (zone != nullptr && std::any_of(zone->entitiesInside.begin(), zone->entitiesInside.end(),
                                               [world](Entity inside) { return IsPlayer(*world, inside); })) {
                Trigger(*gameOver, true);
                ORVEK_LOG_INFO(GAME, "Game Over triggered: VICTORY (trigger zone reached)");
            }
        }
    }
    return false;
}

void FlushPendingDestroys(World* world, PendingDestroyList& pending)
{
    if (world == nullptr) {
        return;
    }
    for (const Entity e : pending) {
        // An entity can be listed more than once, for example by Stomp and then by UpdateHealth,
        // so each entry is checked before it is destroyed.
        if (world->HasComponent<TransformComponent>(e)) {
            world->DestroyEntity(e);
        }
    }
    // Handled entries must not come up again in the next flush. With a null world the function
    // returns earlier and the list is kept.
    pending.clear();
}

} // namespace Orvek::Gameplay::GameplayLoop
