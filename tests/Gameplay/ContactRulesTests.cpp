/*
 * Tests the 3D contact rules against contacts produced by a real JoltBackend. Landing drops one
 * box on another until the back-end reports a contact; a test then adds gameplay components and
 * calls Loop::ProcessCollisionEvents3D, which works through the waiting contacts and uses them up.
 * Because the rules run in that call and not inside Step, a test can set exact positions and
 * speeds between the touch and the rules. The outcome is read from the components, a
 * RecordingSink, the log and a PendingDestroyList.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Gameplay/CollisionEventSink.h"
#include "Gameplay/GameplayLoop.h"
#include "Physics/JoltBackend.h"
#include "Support/LogCapture.h"

namespace Orvek::Gameplay {
namespace {

using ECS::Entity;
using Math::Vector3;
namespace Loop = GameplayLoop;

/// The calls the contact rules made, as "kind self other".
class RecordingSink final : public CollisionEventSink {
public:
    void OnCollisionEnter(Entity self, Entity other, float) override { Note("enter", self, other); }
    void OnCollisionExit(Entity self, Entity other, float) override { Note("exit", self, other); }
    void OnTriggerEnter(Entity self, Entity other, float) override { Note("trigger enter", self, other); }
    void OnTriggerExit(Entity self, Entity other, float) override { Note("trigger exit", self, other); }
    std::vector<std::string> calls;

private:
    void Note(const char* kind, Entity self, Entity other)
    {
        calls.push_back(std::string(kind) + " " + std::to_string(self) + " " + std::to_string(other));
    }
};

/// A static source box at the origin and a dynamic box dropped onto it, stepped on real Jolt until the
/// back-end reports their contact.
struct Landing {
    // Declared before the back-end so that it is destroyed after it: the back-end is given a
    // pointer to this world.
    ECS::World world;
    std::unique_ptr<Physics::JoltBackend> backend = std::make_unique<Physics::JoltBackend>();
    Entity source = 0;
    Entity faller = 0;

    Landing()
    {
        // Step takes no world, so this has to be set before Touch runs.
        backend->SetWorld(&world);
        source = Box({0.0f, 0.0f, 0.0f}, false);
        // Starts a little above the source, so gravity closes the gap within a few steps.
        faller = Box({0.0f, 1.3f, 0.0f}, true);
    }

    // Without a RigidbodyComponent the box has a collider only and stays put, which is how the
    // source becomes static.
    Entity Box(const Vector3& position, bool dynamic)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(e, transform);
        world.AddComponent(e, ECS::BoxColliderComponent{});
        if (dynamic) {
            world.AddComponent(e, ECS::RigidbodyComponent{});
        }
        return e;
    }

    /// Steps until the pair touches; false when it never does.
    bool Touch()
    {
        // Stops at the first step that yields a contact and leaves it unprocessed in the back-end
        // for the rules. The limit is 120 steps, 2 seconds of simulated time.
        for (int step = 0; step < 120 && backend->GetContacts().empty(); ++step) {
            backend->Step(1.0f / 60.0f);
        }
        return !backend->GetContacts().empty();
    }

    // The entity must have a transform, since the pointer is dereferenced unchecked; both boxes
    // get one in Box.
    ECS::TransformComponent& At(Entity e) { return *world.GetComponent<ECS::TransformComponent>(e); }
};

// The defaults describe a hit of 8 that leaves the victim at its full 20, so a row names just what
// differs. Designated initializers must follow the member order, so a new member has to sit where
// the rows can still list it in sequence.
struct DamageCase {
    const char* name;
    float damage = 8.0f;
    float shield = 0.0f;
    bool once = false;
    bool alreadyHit = false;
    bool invulnerable = false;
    float fallSpeed = 0.0f; ///< the platformer victim's vertical velocity
    float above = 1.0f;     ///< victim y minus source y when the rules run
    float dx = 0.0f;        ///< victim x minus source x
    float knockback = 0.0f;
    bool destroyOnHit = false;
    float wantHealth = 20.0f;
    float wantShield = 0.0f;
    bool wantStomp = false;
    bool wantSourceQueued = false;
    float wantVelocityX = 0.0f;
    float wantVelocityY = 0.0f;
};

TEST(ContactRulesTest, DamageOverRealContacts)
{
    // The shield row: 5 of the 8 are absorbed and 3 reach health, 20 - 3 = 17. The stomp rows sit
    // on both sides of two strict limits: -1.01 and 0.31 stomp, while exactly -1 or exactly 0.3 is
    // an ordinary hit that leaves the fall speed alone. A stomp spares the victim and sends it up
    // at 4.8. A knockback of 4 gives the full 4 sideways, signed by dx, and half of it, 2,
    // upwards. The lethal row goes 20 - 30 = -10 and is stored as 0.
    const DamageCase cases[] = {
        {.name = "a shield of 5 takes 5 of a hit of 8", .shield = 5.0f, .wantHealth = 17.0f},
        {.name = "a plain hit", .wantHealth = 12.0f},
        {.name = "a once-only source does not hit its victim again", .once = true, .alreadyHit = true},
        {.name = "a once-only source is spent on an invulnerable victim", .once = true, .invulnerable = true},
        {.name = "an invulnerable victim takes nothing", .invulnerable = true},
        {.name = "stomp: falling faster than 1 from more than 0.3 above",
         .fallSpeed = -1.01f,
         .above = 0.31f,
         .wantStomp = true,
         .wantSourceQueued = true,
         .wantVelocityY = 8.0f * 0.6f},
        {.name = "no stomp at exactly -1", .fallSpeed = -1.0f, .wantHealth = 12.0f, .wantVelocityY = -1.0f},
        {.name = "no stomp at exactly 0.3 above",
         .fallSpeed = -2.0f,
         .above = 0.3f,
         .wantHealth = 12.0f,
         .wantVelocityY = -2.0f},
        {.name = "knockback away to the right",
         .dx = 0.2f,
         .knockback = 4.0f,
         .wantHealth = 12.0f,
         .wantVelocityX = 4.0f,
         .wantVelocityY = 2.0f},
        {.name = "knockback away to the left",
         .dx = -0.2f,
         .knockback = 4.0f,
         .wantHealth = 12.0f,
         .wantVelocityX = -4.0f,
         .wantVelocityY = 2.0f},
        {.name = "a destroy-on-hit source is queued",
         .destroyOnHit = true,
         .wantHealth = 12.0f,
         .wantSourceQueued = true},
        {.name = "a lethal hit leaves 0 and death", .damage = 30.0f, .wantHealth = 0.0f},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Landing landing;
        // Without a contact the rules would have nothing to process, so the row stops here.
        ASSERT_TRUE(landing.Touch());
        ECS::World& world = landing.world;

        ECS::DamageComponent damage;
        damage.damage = c.damage;
        damage.damageOnce = c.once;
        damage.destroyOnHit = c.destroyOnHit;
        damage.knockbackForce = c.knockback;
        // Listing the victim beforehand stands for an earlier hit, so a once-only source must pass
        // it over.
        if (c.alreadyHit) {
            damage.damagedEntities.push_back(landing.faller);
        }
        world.AddComponent(landing.source, damage);
        // Gives the source something to lose: a stomp has to mark it dead, and the other rows must
        // leave it alive.
        world.AddComponent(landing.source, ECS::HealthComponent{});
        ECS::HealthComponent health;
        health.maxHealth = 20.0f;
        health.currentHealth = 20.0f;
        health.maxShield = 5.0f;
        health.currentShield = c.shield;
        health.isInvulnerable = c.invulnerable;
        world.AddComponent(landing.faller, health);
        ECS::Platformer2DController platformer;
        // The rules read the fall speed from the controller, so it can be set to exactly -1
        // whatever speed the physics body has.
        platformer.velocity.y = c.fallSpeed;
        world.AddComponent(landing.faller, platformer);
        // Replaces where the boxes came to rest. With the source at 0, the height difference is
        // exactly the row's value, so 0.3f meets the limit without rounding.
        landing.At(landing.source).position = {0.0f, 0.0f, 0.0f};
        landing.At(landing.faller).position = {c.dx, c.above, 0.0f};

        Testing::LogCapture log;
        PendingDestroyList pending;
        RecordingSink sink;
        Loop::ProcessCollisionEvents3D(&world, landing.backend.get(), &sink, 0.016f, pending);

        EXPECT_TRUE(landing.backend->GetContacts().empty()) << "the contacts are used up";
        // One contact is told once to each side, even in rows where no damage is done.
        ASSERT_EQ(sink.calls.size(), 2u);
        const auto* hurt = world.GetComponent<ECS::HealthComponent>(landing.faller);
        EXPECT_FLOAT_EQ(hurt->currentHealth, c.wantHealth);
        // A row whose health stays at 20 expects its starting shield untouched. The shield row
        // ends at 17, so its expected shield is wantShield, 0.
        EXPECT_FLOAT_EQ(hurt->currentShield, c.wantShield + (c.wantHealth == 20.0f ? c.shield : 0.0f));
        EXPECT_EQ(hurt->isDead, c.wantHealth <= 0.0f);
        const auto* attacker = world.GetComponent<ECS::HealthComponent>(landing.source);
        EXPECT_EQ(attacker->isDead, c.wantStomp);
        // Two rules queue the source: a stomp, which kills it, and destroyOnHit.
        const bool queued = std::find(pending.begin(), pending.end(), landing.source) != pending.end();
        EXPECT_EQ(queued, c.wantSourceQueued);
        const auto* moved = world.GetComponent<ECS::Platformer2DController>(landing.faller);
        EXPECT_FLOAT_EQ(moved->velocity.x, c.wantVelocityX);
        EXPECT_FLOAT_EQ(moved->velocity.y, c.wantVelocityY);
        const auto& listed = world.GetComponent<ECS::DamageComponent>(landing.source)->damagedEntities;
        // A once-only source lists its victim exactly once: the entry made beforehand is not
        // repeated, and an invulnerable victim is listed although it lost nothing. Other sources
        // keep no list.
        EXPECT_EQ(listed.size(), c.once ? 1u : 0u);
        if (c.wantStomp) {
            EXPECT_TRUE(log.Contains("STOMP: entity " + std::to_string(landing.faller) + " stomped entity " +
                                     std::to_string(landing.source)));
        } else if (c.wantHealth < 20.0f) {
            // The full hit is logged, the health before the clamp.
            char line[160];
            // Health is logged before it is clamped, so the lethal row expects 20 - 30 = -10.0
            // although 0 is stored. The casts make the arguments match %llu whatever the width of
            // Entity.
            std::snprintf(line, sizeof line, "DAMAGE: entity %llu dealt %.1f to entity %llu (hp: %.1f/20.0)",
                          static_cast<unsigned long long>(landing.source), static_cast<double>(c.damage),
                          static_cast<unsigned long long>(landing.faller),
                          static_cast<double>(c.wantHealth == 0.0f ? 20.0f - c.damage : c.wantHealth));
            EXPECT_TRUE(log.Contains(line)) << line;
        }
    }
}

// Covers both fates of a collected pickup: a one-off is queued for destruction, a respawning one
// is hidden until its time is up.
TEST(ContactRulesTest, APickupTouchedByAPlayerIsCollectedOnce)
{
    for (const bool respawns : {false, true}) {
        SCOPED_TRACE(respawns ? "respawning" : "one-off");
        Landing landing;
        ASSERT_TRUE(landing.Touch());
        ECS::World& world = landing.world;
        ECS::PickupComponent pickup;
        pickup.type = 0;
        pickup.value = 5.0f;
        pickup.canRespawn = respawns;
        pickup.respawnTime = 2.0f;
        world.AddComponent(landing.source, pickup);
        // A first-person controller counts as a player here, just as the top-down one does in the
        // 2D tests.
        world.AddComponent(landing.faller, ECS::FirstPersonController{});
        ECS::HealthComponent health;
        health.maxHealth = 20.0f;
        health.currentHealth = 12.0f;
        world.AddComponent(landing.faller, health);

        PendingDestroyList pending;
        // The null sink is deliberate: collecting must not depend on anyone listening for events.
        Loop::ProcessCollisionEvents3D(&world, landing.backend.get(), nullptr, 0.016f, pending);
        // Called directly because the contacts were used up by the call above. Health must read 12
        // + 5 = 17; a second helping would have raised it to the maximum of 20.
        Loop::ProcessContactPickup(&world, landing.source, landing.faller, pending); // touched again
        EXPECT_FLOAT_EQ(world.GetComponent<ECS::HealthComponent>(landing.faller)->currentHealth, 17.0f);
        EXPECT_TRUE(world.GetComponent<ECS::PickupComponent>(landing.source)->isCollected);
        EXPECT_EQ(pending.size(), respawns ? 0u : 1u);
        // The one-off pickup stays visible, as its removal is left to the destroy queue.
        EXPECT_EQ(landing.At(landing.source).visible, !respawns);

        // A respawning pickup comes back after its time and can be taken again.
        if (respawns) {
            // UpdateHealth also runs the respawn timer. After 1 of 2 seconds the pickup is still
            // taken, and the second call reaches exactly 2.0, which is enough to bring it back.
            Loop::UpdateHealth(&world, 1.0f, pending);
            EXPECT_TRUE(world.GetComponent<ECS::PickupComponent>(landing.source)->isCollected);
            Loop::UpdateHealth(&world, 1.0f, pending);
            EXPECT_FALSE(world.GetComponent<ECS::PickupComponent>(landing.source)->isCollected);
            EXPECT_TRUE(landing.At(landing.source).visible);
        }
    }
}

TEST(ContactRulesTest, ANonPlayerCollectsNothingAndANullBackEndDoesNothing)
{
    Landing landing;
    ASSERT_TRUE(landing.Touch());
    // The faller has no controller, so it touches the pickup without being a player.
    landing.world.AddComponent(landing.source, ECS::PickupComponent{});
    PendingDestroyList pending;
    Loop::ProcessCollisionEvents3D(&landing.world, nullptr, nullptr, 0.016f, pending);
    // The contact must survive the call without a back-end; otherwise the next call would have
    // nothing to process and its checks would prove nothing.
    EXPECT_FALSE(landing.backend->GetContacts().empty());
    Loop::ProcessCollisionEvents3D(&landing.world, landing.backend.get(), nullptr, 0.016f, pending);
    EXPECT_FALSE(landing.world.GetComponent<ECS::PickupComponent>(landing.source)->isCollected);
    EXPECT_TRUE(pending.empty());
}

} // namespace
} // namespace Orvek::Gameplay
