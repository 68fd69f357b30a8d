/*
 * Tests the per-frame rules that tie damage, death, respawn, trigger zones and game over together,
 * each called directly on a small world. Which components an entity carries decides its role: a
 * controller makes a player, damage with a 2D body makes a hazard, and damage with health makes an
 * enemy. Overlap checks change health, UpdateHealth then respawns players or adds the dead to a
 * PendingDestroyList, and FlushPendingDestroys empties that list. Zones must be updated before the
 * game over state, which reads who is inside them, and that state is evaluated before the flush
 * removes dead enemies.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Gameplay/GameplayLoop.h"
#include "Support/LogCapture.h"

namespace Orvek::Gameplay {
namespace {

using ECS::Entity;
using Math::Vector3;
namespace Loop = GameplayLoop;

// Creates an entity with nothing but a transform; the caller gives it a role by adding further
// components.
Entity Place(ECS::World& world, const Vector3& position)
{
    const Entity e = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = position;
    world.AddComponent(e, transform);
    return e;
}

// The maximum is fixed at 100 whatever the starting health, so a respawn to full can be told from
// the old value. Returns the component stored in the world, which lets callers adjust it in place.
ECS::HealthComponent* GiveHealth(ECS::World& world, Entity e, float health = 100.0f)
{
    ECS::HealthComponent component;
    component.maxHealth = 100.0f;
    component.currentHealth = health;
    return world.AddComponent(e, component);
}

// With once set, the component remembers whom it has hit and spares them until that record is
// cleared.
ECS::DamageComponent* GiveDamage(ECS::World& world, Entity e, float damage, bool once = false)
{
    ECS::DamageComponent component;
    component.damage = damage;
    component.damageOnce = once;
    return world.AddComponent(e, component);
}

// The half-extents are filled in for every shape, so a case can give a polygon or circle a
// misleading box and show that it is ignored.
Physics::Body2DComponent Body(Physics::Body2DShapeType shape, float hx = 0.5f, float hy = 0.5f,
                              std::vector<Math::Vector2> vertices = {})
{
    Physics::Body2DComponent body;
    body.shapeType = shape;
    body.boxHalfExtents = {hx, hy};
    body.polygonVertices = std::move(vertices);
    return body;
}

struct OverlapCase {
    const char* name;
    bool platformer; ///< else a top-down player
    bool playerBody; ///< the player carries a 2D body of half-extents (0.2, 0.3)
    // No value means the hazard gets no 2D body at all.
    std::optional<Physics::Body2DComponent> hazardBody;
    Vector3 hazardAt;
    bool hits;
};

// The player stands at the origin; a platformer is 0.3 wide and 1.0 tall (half-extents 0.3, 0.5).
TEST(GameplayLoopTest, HazardOverlapsFollowTheHalfExtentTableStrictly)
{
    using enum Physics::Body2DShapeType;
    // Along each axis the limit is the sum of both half-extents, and the distance must be smaller
    // than it. The platformer against the box has 0.3 + 0.5 = 0.8, so 0.79 hits and 0.8 does not.
    // The polygon reaches 1.0 in x and 0.4 in y, giving limits of 1.3 and 0.9. The body of the
    // top-down player gives 0.2 + 0.5 = 0.7, and without a body its height gives 0.8 + 0.5 = 1.3.
    // The 9.0 boxes would turn the misses into hits if they were used.
    const OverlapCase cases[] = {
        {"platformer against a box, just inside", true, false, Body(Box, 0.5f, 0.5f), {0.79f, 0.0f, 0.0f}, true},
        {"platformer against a box, exactly touching", true, false, Body(Box, 0.5f, 0.5f), {0.8f, 0.0f, 0.0f}, false},
        {"platformer height: half of 1.0 plus 0.5", true, false, Body(Box, 0.5f, 0.5f), {0.0f, 0.99f, 0.0f}, true},
        {"polygon: largest |x| of its vertices",
         true,
         false,
         Body(Polygon, 9.0f, 9.0f, {{-1.0f, 0.2f}, {0.5f, -0.4f}}),
         {1.29f, 0.0f, 0.0f},
         true},
        {"polygon beyond its largest |y|",
         true,
         false,
         Body(Polygon, 9.0f, 9.0f, {{-1.0f, 0.2f}, {0.5f, -0.4f}}),
         {0.0f, 0.95f, 0.0f},
         false},
        {"empty polygon: 0.5", true, false, Body(Polygon, 9.0f, 9.0f), {0.79f, 0.0f, 0.0f}, true},
        {"circle: 0.5 whatever its box", true, false, Body(Circle, 9.0f, 9.0f), {0.81f, 0.0f, 0.0f}, false},
        {"top-down player with a body", false, true, Body(Box, 0.5f, 0.5f), {0.69f, 0.0f, 0.0f}, true},
        {"top-down player with a body, outside", false, true, Body(Box, 0.5f, 0.5f), {0.71f, 0.0f, 0.0f}, false},
        {"top-down player without a body: 0.4 by 0.8", false, false, Body(Box, 0.5f, 0.5f), {0.0f, 1.29f, 0.0f}, true},
        {"a damage source without a 2D body is no hazard", true, false, std::nullopt, {0.0f, 0.0f, 0.0f}, false},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ECS::World world;
        const Entity player = Place(world, {});
        GiveHealth(world, player);
        // The kind of controller both marks the entity as a player and selects the size used when
        // it has no body.
        if (c.platformer) {
            world.AddComponent(player, ECS::Platformer2DController{});
        } else {
            world.AddComponent(player, ECS::TopDown2DController{});
        }
        if (c.playerBody) {
            world.AddComponent(player, Body(Physics::Body2DShapeType::Box, 0.2f, 0.3f));
        }
        const Entity hazard = Place(world, c.hazardAt);
        GiveDamage(world, hazard, 10.0f);
        if (c.hazardBody) {
            world.AddComponent(hazard, *c.hazardBody);
        }
        PendingDestroyList pending;
        Loop::CheckHazardOverlaps(&world, 0.016f, pending);
        // The full 10 points are lost in one 0.016 s step, so damage counts per hit and is not
        // scaled by the frame time.
        EXPECT_FLOAT_EQ(world.GetComponent<ECS::HealthComponent>(player)->currentHealth, c.hits ? 90.0f : 100.0f);
    }
}

TEST(GameplayLoopTest, EnemyOverlapsStompOrHurtThePlayer)
{
    struct Case {
        const char* name;
        float fallSpeed;
        float playerY;
        float invulnerabilityTime;
        float wantHealth;
        bool wantStomp;
    };
    // A stomp needs both speed and height: falling at 3.0 from 0.5 above works, while falling at
    // 0.5, or being only 0.3 above, costs 20 health. With two enemies the player drops to 60, or
    // to 80 when the first hit starts a protection time.
    const Case cases[] = {
        {"falling onto it from above stomps", -3.0f, 0.5f, 0.0f, 100.0f, true},
        {"falling slowly hurts", -0.5f, 0.5f, 0.0f, 80.0f, false},
        {"falling beside it, not above, hurts", -3.0f, 0.3f, 0.0f, 80.0f, false},
        {"two enemies hit an unprotected player both", 0.0f, 0.0f, 0.0f, 60.0f, false},
        {"the first hit protects from the second", 0.0f, 0.0f, 1.0f, 80.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ECS::World world;
        const Entity player = Place(world, {0.0f, c.playerY, 0.0f});
        GiveHealth(world, player)->invulnerabilityTime = c.invulnerabilityTime;
        ECS::Platformer2DController platformer;
        platformer.velocity.y = c.fallSpeed;
        world.AddComponent(player, platformer);
        const Entity first = Place(world, {});
        GiveDamage(world, first, 20.0f);
        GiveHealth(world, first);
        Entity second = 0;
        // The case name decides whether a second enemy exists, so rewording a name to gain or lose
        // "two" or "second" changes the scene and the expected health.
        if (std::string(c.name).find("two") != std::string::npos ||
            std::string(c.name).find("second") != std::string::npos) {
            second = Place(world, {0.1f, 0.0f, 0.0f});
            GiveDamage(world, second, 20.0f);
            GiveHealth(world, second);
        }
        // The capture has to exist before the check runs, or the damage message below would not be
        // recorded.
        Testing::LogCapture log;
        PendingDestroyList pending;
        Loop::CheckEnemyOverlaps2D(&world, 0.0f, pending);
        EXPECT_FLOAT_EQ(world.GetComponent<ECS::HealthComponent>(player)->currentHealth, c.wantHealth);
        EXPECT_EQ(world.GetComponent<ECS::HealthComponent>(first)->isDead, c.wantStomp);
        if (c.wantStomp) {
            // The stomped enemy is marked dead and queued, not destroyed on the spot, and the
            // player is thrown upwards at 4.8.
            EXPECT_EQ(pending, (PendingDestroyList{first}));
            EXPECT_FLOAT_EQ(world.GetComponent<ECS::Platformer2DController>(player)->velocity.y, 8.0f * 0.6f);
        } else {
            EXPECT_TRUE(log.Contains("ENEMY DAMAGE: entity " + std::to_string(first) + " dealt 20.0 to player " +
                                     std::to_string(player)));
        }
    }
}

TEST(GameplayLoopTest, ADeadPlayerRespawnsOnlyWithoutAGameOverAndAOnceHazardCanHitAgain)
{
    for (const bool withGameOver : {false, true}) {
        SCOPED_TRACE(withGameOver ? "with a game over" : "without a game over");
        ECS::World world;
        const Entity player = Place(world, {3.0f, 4.0f, 0.0f});
        // Ten health against 25 damage makes the first contact fatal. Only the maximum shield is
        // set here, so the 7 seen after the respawn must have been filled in by it.
        GiveHealth(world, player, 10.0f)->maxShield = 7.0f;
        world.AddComponent(player, ECS::Platformer2DController{});
        const Entity spikes = Place(world, {3.0f, 4.0f, 0.0f});
        GiveDamage(world, spikes, 25.0f, true);
        world.AddComponent(spikes, Body(Physics::Body2DShapeType::Box));
        // The component sits on an entity of its own; its mere presence in the world turns
        // respawning off and leaves the dead player to the game over rules.
        if (withGameOver) {
            world.AddComponent(Place(world, {}), ECS::GameOverComponent{});
        }
        PendingDestroyList pending;
        Loop::CheckHazardOverlaps(&world, 0.016f, pending);
        auto* health = world.GetComponent<ECS::HealthComponent>(player);
        // Everything below depends on the player having died, so the test stops here if the hit
        // was not fatal.
        ASSERT_TRUE(health->isDead);
        Loop::UpdateHealth(&world, 0.016f, pending);
        EXPECT_TRUE(pending.empty()) << "a player is never destroyed";
        // Taken by value after the health update, so it is the respawn position if there was one
        // and can be used to place the spikes later.
        const Vector3 at = world.GetComponent<ECS::TransformComponent>(player)->position;
        if (withGameOver) {
            EXPECT_TRUE(health->isDead);
            EXPECT_FLOAT_EQ(at.x, 3.0f);
            // The dead player sets off the defeat, but the call still returns false because the
            // game over is not ready to be acted on yet.
            EXPECT_TRUE(Loop::UpdateGameOverState(&world, 0.5f) == false);
            continue;
        }
        EXPECT_FALSE(health->isDead);
        EXPECT_FLOAT_EQ(health->currentHealth, 100.0f);
        EXPECT_FLOAT_EQ(health->currentShield, 7.0f);
        EXPECT_FLOAT_EQ(health->invulnerabilityTimer, 1.0f);
        EXPECT_FLOAT_EQ(at.x, 0.0f);
        EXPECT_FLOAT_EQ(at.y, 2.0f);
        // The respawn also wipes the player from the record of the once-only hazard; otherwise the
        // spikes would spare the player for good after the first death.
        EXPECT_TRUE(world.GetComponent<ECS::DamageComponent>(spikes)->damagedEntities.empty());

        // Back on the spikes once the second of protection is over: the once-only hazard hits again.
        world.GetComponent<ECS::TransformComponent>(spikes)->position = at;
        // Counts the protection timer down from 1.0 to zero. It has to run before the overlap
        // check, which would otherwise find the player still protected.
        Loop::UpdateHealth(&world, 1.0f, pending);
        Loop::CheckHazardOverlaps(&world, 0.016f, pending);
        EXPECT_FLOAT_EQ(health->currentShield, 0.0f);
        // The shield absorbs 7 of the 25 points and the remaining 18 come off the health, leaving
        // 82.
        EXPECT_FLOAT_EQ(health->currentHealth, 100.0f - (25.0f - 7.0f));
    }
}

// UpdateGameOverState triggers once and returns true only when the delay has passed, so a caller
// can poll it every frame.
TEST(GameplayLoopTest, GameOverRules)
{
    // Defeat: a dead player, then the delay.
    {
        ECS::World world;
        const Entity player = Place(world, {});
        GiveHealth(world, player)->isDead = true;
        world.AddComponent(player, ECS::ThirdPersonController{});
        ECS::GameOverComponent rules;
        rules.delay = 1.0f;
        world.AddComponent(Place(world, {}), rules);
        Testing::LogCapture log;
        // This call triggers the defeat but reports false. Another 0.5 s is still short of the 1.0
        // s delay, and the next 0.5 s completes it.
        EXPECT_FALSE(Loop::UpdateGameOverState(&world, 0.1f));
        EXPECT_TRUE(log.Contains("Game Over triggered: DEFEAT"));
        EXPECT_FALSE(Loop::UpdateGameOverState(&world, 0.5f));
        EXPECT_TRUE(Loop::UpdateGameOverState(&world, 0.5f));
        EXPECT_TRUE(Loop::UpdateGameOverState(&world, 0.0f)) << "ready stays ready";
        // Three further calls with the player still dead must not trigger, or log, a second time.
        EXPECT_EQ(log.Count("Game Over triggered"), 1u);
    }
    // Victory in the frame of the last kill; a scene without enemies never wins that way.
    {
        ECS::World world;
        const Entity rulesEntity = Place(world, {});
        world.AddComponent(rulesEntity, ECS::GameOverComponent{});
        Testing::LogCapture log;
        // No enemies exist yet, so this guards against reading "no living enemy" as a victory in
        // an empty scene.
        EXPECT_FALSE(Loop::UpdateGameOverState(&world, 0.1f));
        const Entity enemy = Place(world, {});
        GiveDamage(world, enemy, 5.0f);
        GiveHealth(world, enemy);
        const Entity other = Place(world, {});
        GiveDamage(world, other, 5.0f);
        // One dead enemy beside a living one is not enough; both must be dead.
        GiveHealth(world, other)->isDead = true;
        EXPECT_FALSE(Loop::UpdateGameOverState(&world, 0.1f));
        EXPECT_FALSE(world.GetComponent<ECS::GameOverComponent>(rulesEntity)->isTriggered);

        world.GetComponent<ECS::HealthComponent>(enemy)->isDead = true;
        PendingDestroyList pending;
        // The dead enemies are queued here but remain in the world, so the next call can still
        // count them. Flushing first could leave a scene without enemies, which does not win.
        Loop::UpdateHealth(&world, 0.1f, pending);
        EXPECT_FALSE(Loop::UpdateGameOverState(&world, 0.1f));
        EXPECT_TRUE(log.Contains("Game Over triggered: VICTORY (all enemies defeated)"));
        EXPECT_TRUE(world.GetComponent<ECS::GameOverComponent>(rulesEntity)->isVictory);
        Loop::FlushPendingDestroys(&world, pending);
        EXPECT_TRUE(pending.empty());
    }
}

TEST(GameplayLoopTest, ZoneVictoryNeedsAPlayerInsideTheZonesBoxOrSphere)
{
    // Shape 0 is the box and 1 the sphere. Both are given a reach of 2 from the centre along x, so
    // the same positions serve for either.
    for (const uint8_t shape : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(shape == 0 ? "box" : "sphere");
        ECS::World world;
        const Entity zoneEntity = Place(world, {10.0f, 0.0f, 0.0f});
        ECS::TriggerZoneComponent zone;
        zone.shape = shape;
        zone.boxSize = {4.0f, 2.0f, 2.0f}; // full size: 2 either side along x
        zone.sphereRadius = 2.0f;
        world.AddComponent(zoneEntity, zone);
        ECS::GameOverComponent rules;
        // Switched off so that the zone is the only way to win in this scene.
        rules.victoryOnAllEnemiesDefeated = false;
        rules.victoryTriggerEntity = zoneEntity;
        const Entity rulesEntity = Place(world, {});
        world.AddComponent(rulesEntity, rules);
        // Stands at the very centre of the zone, yet must not be recorded there, because it has no
        // controller.
        const Entity bystander = Place(world, {10.0f, 0.0f, 0.0f}); // not a player
        (void)bystander;
        // The zone spans x from 8 to 12, so 7.9 is just outside and the 8.1 used below is just
        // inside. Reading the full box size as a half size would already let 7.9 count.
        const Entity player = Place(world, {7.9f, 0.0f, 0.0f});
        world.AddComponent(player, ECS::FirstPersonController{});

        Loop::UpdateTriggerZones(&world);
        EXPECT_TRUE(world.GetComponent<ECS::TriggerZoneComponent>(zoneEntity)->entitiesInside.empty());
        Loop::UpdateGameOverState(&world, 0.1f);
        EXPECT_FALSE(world.GetComponent<ECS::GameOverComponent>(rulesEntity)->isTriggered);

        world.GetComponent<ECS::TransformComponent>(player)->position = {8.1f, 0.0f, 0.0f};
        Testing::LogCapture log;
        // Refreshes the list of those inside, which the game over update reads. Without this call
        // the move would go unnoticed.
        Loop::UpdateTriggerZones(&world);
        EXPECT_EQ(world.GetComponent<ECS::TriggerZoneComponent>(zoneEntity)->entitiesInside,
                  (std::vector<Entity>{player}));
        Loop::UpdateGameOverState(&world, 0.1f);
        EXPECT_TRUE(world.GetComponent<ECS::GameOverComponent>(rulesEntity)->isVictory);
        EXPECT_TRUE(log.Contains("Game Over triggered: VICTORY (trigger zone reached)"));
    }
}

TEST(GameplayLoopTest, PendingDestroysGoOnceAndOnlyWithATransform)
{
    ECS::World world;
    const Entity placed = Place(world, {});
    const Entity bare = world.CreateEntity();
    // The same entity is listed twice, as happens when it is queued in more than one frame, and
    // the second entry must do no harm.
    PendingDestroyList pending{placed, bare, placed};
    Loop::FlushPendingDestroys(&world, pending);
    EXPECT_TRUE(pending.empty());
    // The outcome is checked after a world update, so it holds even where destruction is deferred
    // until then.
    world.Update(0.0f);
    EXPECT_FALSE(world.IsValid(placed));
    EXPECT_TRUE(world.IsValid(bare));
}

} // namespace
} // namespace Orvek::Gameplay

namespace Orvek::Gameplay {
namespace {

// Place, GiveHealth and Loop come from the unnamed namespace above, which is the same one when
// reopened in a single translation unit. A dead entity with a ragdoll changes state in place and
// is kept, while one without it is queued for destruction.
TEST(GameplayLoopTest, ADeadEnemyWithARagdollFallsLimpAndStays)
{
    ECS::World world;
    const ECS::Entity enemy = Place(world, {});
    GiveHealth(world, enemy)->isDead = true;
    world.AddComponent(enemy, ECS::RagdollComponent{});
    ECS::AnimatorComponent animator;
    // Set to true so that the saved flag below must come from the animator's state at the time of
    // death, before playback is stopped.
    animator.player.isPlaying = true;
    world.AddComponent(enemy, animator);
    const ECS::Entity plain = Place(world, {});
    GiveHealth(world, plain)->isDead = true;

    PendingDestroyList pending;
    Loop::UpdateHealth(&world, 0.016f, pending);
    const auto* ragdoll = world.GetComponent<ECS::RagdollComponent>(enemy);
    EXPECT_TRUE(ragdoll->enabled);
    EXPECT_FLOAT_EQ(ragdoll->blendWeight, 0.0f);
    EXPECT_TRUE(ragdoll->savedAnimatorFlag);
    EXPECT_FALSE(world.GetComponent<ECS::AnimatorComponent>(enemy)->player.isPlaying);
    EXPECT_EQ(pending, (PendingDestroyList{plain})) << "the ragdoll stays in the world";
    Loop::UpdateHealth(&world, 0.016f, pending);
    // The list was not flushed in between and UpdateHealth does not look for earlier entries, so
    // duplicates are normal and the flush has to cope with them. The ragdoll is not queued by the
    // second pass either.
    EXPECT_EQ(pending, (PendingDestroyList{plain, plain})) << "queued again while it still exists";
}

} // namespace
} // namespace Orvek::Gameplay
