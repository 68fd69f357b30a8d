/*
 * Checks how destructible entities take damage, break, shed debris, respawn and pass a break on to
 * their neighbours. Each test builds its own World with a system attached and drives both by hand.
 * ApplyDamage changes health at once, but breaking is a queued request that the tests read through
 * PendingRequests and that an Update with a positive time step carries out, so isDestroyed is
 * checked after an Update. A broken entity stays in the World, hidden. Callbacks, flags and
 * sometimes health are written straight to the component.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "Simulation/DestructionSystem.h"

using namespace Orvek;
using ECS::DestructibleComponent;
using ECS::Entity;
using Math::Vector3;
using Simulation::DestructionSystem;

namespace {

// Doubles as the longest step that one Update counts: a call with 0.5 advances timers by just 1/30
// s, which the time step test relies on.
constexpr float kStep = 1.0f / 30.0f;
const Vector3 kDown{0.0f, -1.0f, 0.0f};

/// A system on a small World of destructibles.
struct DestructionWorld {
    // Declared before the system, which is given its address. Members are destroyed in reverse
    // order, so the World outlives the system.
    ECS::World world;
    DestructionSystem system;

    DestructionWorld() { system.Initialize(&world); }

    // The health passed in becomes maxHealth on the first Update, so a test that depends on the
    // maximum has to run one Update before it changes health or breaks the entity. The material is
    // for tests that look at colour.
    Entity Destructible(const Vector3& position, float health, bool destroyOnHit, bool withMaterial = false)
    {
        const Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(entity, transform);
        DestructibleComponent destructible;
        destructible.health = health;
        destructible.destroyOnHit = destroyOnHit;
        world.AddComponent(entity, destructible);
        if (withMaterial) {
            world.AddComponent(entity, ECS::MaterialComponent{});
        }
        return entity;
    }

    // Dereferences without a check, so the entity must still exist and carry the component.
    DestructibleComponent& Of(Entity entity) { return *world.GetComponent<DestructibleComponent>(entity); }
};

TEST(DestructionSystem, DamageDestroysByTheRulesOfTheComponent)
{
    // The first fields are the input, those from queued onwards the expected outcome. The expected
    // forces fit twice the damage (10 gives 20, 4 gives 8), while a hit of 0 damage still gives 5.
    struct Case {
        const char* name;
        bool destroyOnHit;
        float health;
        float damage;
        bool alreadyDestroyed;
        bool queued;
        float force;
        float healthAfter;
        int damagedCalls;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"any hit destroys, health untouched", true, 3.0f, 0.0f, false, true, 5.0f, 3.0f, 1},
        {"health to exactly 0", false, 10.0f, 10.0f, false, true, 20.0f, 0.0f, 1},
        {"health below 0 is clamped", false, 1.0f, 4.0f, false, true, 8.0f, 0.0f, 1},
        {"health left", false, 10.0f, 3.0f, false, false, 0.0f, 7.0f, 1},
        {"already destroyed", false, 10.0f, 10.0f, true, false, 0.0f, 10.0f, 0},
        {"damage not a number", false, 10.0f, nan, false, false, 0.0f, 10.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new World for each row starts with an empty queue, so the request sizes below count
        // this row's hit alone.
        DestructionWorld f;
        const Entity entity = f.Destructible({}, c.health, c.destroyOnHit);
        int damagedCalls = 0;
        f.Of(entity).onDamaged = [&](Entity) { ++damagedCalls; };
        // Written directly to the component, so the entity counts as destroyed without a request
        // or an Update having run.
        f.Of(entity).isDestroyed = c.alreadyDestroyed;
        f.system.ApplyDamage(entity, c.damage, {1.0f, 2.0f, 3.0f}, kDown);
        // An ASSERT because the next lines index element 0, which must exist. No Update has run
        // yet, so the request is still waiting.
        ASSERT_EQ(f.system.PendingRequests().size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_FLOAT_EQ(f.system.PendingRequests()[0].force, c.force);
            EXPECT_EQ(f.system.PendingRequests()[0].impactPoint, (Vector3{1.0f, 2.0f, 3.0f}));
        }
        // The row with NaN damage expects the full 10 here: had the value been subtracted, health
        // itself would be NaN and never compare as 0 or less again.
        EXPECT_FLOAT_EQ(f.Of(entity).health, c.healthAfter);
        EXPECT_EQ(damagedCalls, c.damagedCalls);
    }
}

TEST(DestructionSystem, BadTargetsAndValuesQueueNothingHarmful)
{
    DestructionWorld f;
    const Entity bare = f.world.CreateEntity();
    const Entity gone = f.Destructible({}, 1.0f, true);
    f.world.DestroyEntity(gone);
    // Four ways to be no target: two ids that were not created here, an entity without the
    // component, and one that was deleted after it had the component.
    for (const Entity entity : {Entity{0}, Entity{999}, bare, gone}) {
        f.system.Destroy(entity, {}, kDown, 1.0f);
        f.system.ApplyDamage(entity, 1.0f, {}, kDown);
    }
    EXPECT_TRUE(f.system.PendingRequests().empty());

    const Entity target = f.Destructible({}, 1.0f, true);
    const float inf = std::numeric_limits<float>::infinity();
    // Bad numbers are replaced by 0 one component at a time, not by dropping the request: the
    // point (inf, 1, 2) becomes (0, 1, 2), the direction (NaN, 1, -inf) becomes (0, 1, 0) and the
    // infinite force becomes 0.
    f.system.Destroy(target, {inf, 1.0f, 2.0f}, {std::nanf(""), 1.0f, -inf}, inf);
    ASSERT_EQ(f.system.PendingRequests().size(), 1u);
    const auto& request = f.system.PendingRequests()[0];
    EXPECT_EQ(request.impactPoint, (Vector3{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(request.direction, (Vector3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(request.force, 0.0f);

    // Initialize is left out on purpose, so both calls have to return before they touch a World.
    DestructionSystem idle;
    idle.ApplyDamage(target, 1.0f, {}, kDown);
    idle.Update(0.1f);
    EXPECT_TRUE(idle.PendingRequests().empty()) << "without a World nothing happens";
}

TEST(DestructionSystem, TwoDestroysInOneFrameDestroyOnce)
{
    DestructionWorld f;
    const Entity entity = f.Destructible({0.0f, 5.0f, 0.0f}, 1.0f, true);
    int destroyedCalls = 0;
    f.Of(entity).onDestroyed = [&](Entity) { ++destroyedCalls; };
    // Both calls come before the Update, so isDestroyed is still false at the second one and
    // cannot be what stops a double break. The callback count and the 8 pieces show that one break
    // was carried out.
    f.system.Destroy(entity, {}, kDown, 1.0f);
    f.system.Destroy(entity, {}, kDown, 1.0f);
    f.system.Update(kStep);
    EXPECT_EQ(destroyedCalls, 1);
    EXPECT_TRUE(f.Of(entity).isDestroyed);
    EXPECT_FALSE(f.world.GetComponent<ECS::TransformComponent>(entity)->visible);
    EXPECT_TRUE(f.world.IsValid(entity)) << "hidden, never deleted";
    EXPECT_EQ(f.system.Debris().size(), 8u) << "one set of unit-cube debris";
    f.system.Destroy(entity, {}, kDown, 1.0f);
    EXPECT_TRUE(f.system.PendingRequests().empty()) << "a destroyed entity takes no more requests";
}

TEST(DestructionSystem, TimeStepsAreCappedAndZeroDoesNothing)
{
    DestructionWorld f;
    const Entity entity = f.Destructible({}, 1.0f, true);
    f.Of(entity).canRespawn = true;
    f.Of(entity).respawnTime = 10.0f;
    f.system.Destroy(entity, {}, kDown, 1.0f);
    // The request has to survive these two calls, because the Update with 0.5 below is the one
    // that carries it out.
    f.system.Update(0.0f);
    f.system.Update(-1.0f);
    EXPECT_FALSE(f.Of(entity).isDestroyed) << "dt 0 or less does nothing at all";
    f.system.Update(0.5f);
    ASSERT_TRUE(f.Of(entity).isDestroyed);
    // The Update that destroys the entity sets the timer to the full respawnTime and takes nothing
    // off it. Debris is treated differently: it already ages in the Update that makes it.
    EXPECT_FLOAT_EQ(f.Of(entity).respawnTimer, 10.0f);
    f.system.Update(0.5f);
    EXPECT_FLOAT_EQ(f.Of(entity).respawnTimer, 10.0f - kStep);
    // Made in the first of the two updates and moved by both.
    for (const auto& piece : f.system.Debris()) {
        EXPECT_FLOAT_EQ(piece.age, 2.0f * kStep);
    }
}

TEST(DestructionSystem, TheTintIsHalfWayAtFullDamage)
{
    DestructionWorld f;
    const Entity entity = f.Destructible({}, 10.0f, false, true);
    // Learns the maximum of 10 while the entity is whole. Without this step the health of 0 set
    // below would leave no maximum to measure the damage against.
    f.system.Update(kStep);
    EXPECT_FLOAT_EQ(f.Of(entity).maxHealth, 10.0f);
    EXPECT_EQ(f.world.GetComponent<ECS::MaterialComponent>(entity)->baseColor, (Vector3{1.0f, 1.0f, 1.0f}));
    f.Of(entity).health = 0.0f;
    f.system.Update(kStep);
    const Vector3 color = f.world.GetComponent<ECS::MaterialComponent>(entity)->baseColor;
    // Full damage moves white half the way to the tint: 0.65, 0.625 and 0.6 are the midpoints
    // between 1 and 0.3, 0.25 and 0.2.
    EXPECT_FLOAT_EQ(color.x, 0.65f);
    EXPECT_FLOAT_EQ(color.y, 0.625f);
    EXPECT_FLOAT_EQ(color.z, 0.6f);
    f.Of(entity).damageTint = false;
    // Full health would bring the colour back to 1 if tinting still ran, so the 0.65 that remains
    // proves the material is left alone.
    f.Of(entity).health = 10.0f;
    f.system.Update(kStep);
    EXPECT_FLOAT_EQ(f.world.GetComponent<ECS::MaterialComponent>(entity)->baseColor.x, 0.65f) << "tint off: kept";
}

TEST(DestructionSystem, RespawnRestoresHealthColourAndVisibility)
{
    struct Case {
        const char* name;
        float health;
        float healthAfter;
    };
    // An entity whose health was never above 0 has no usable maximum, and comes back with 1.
    const Case cases[] = {{"learnt maximum", 4.0f, 4.0f}, {"never above 0", 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestructionWorld f;
        const Entity entity = f.Destructible({}, c.health, false, true);
        f.Of(entity).canRespawn = true;
        f.Of(entity).respawnTime = 0.05f;
        int respawned = 0;
        f.Of(entity).onRespawned = [&](Entity) { ++respawned; };
        f.system.Update(kStep);
        f.system.Destroy(entity, {}, kDown, 1.0f);
        // Sets the timer to 0.05. The next step leaves about 0.017, and the one after takes it
        // below 0, so the respawn falls on the second Update after the break.
        f.system.Update(kStep);
        ASSERT_TRUE(f.Of(entity).isDestroyed);
        f.system.Update(kStep);
        EXPECT_TRUE(f.Of(entity).isDestroyed) << "0.05 s not yet over";
        f.system.Update(kStep);
        EXPECT_FALSE(f.Of(entity).isDestroyed);
        EXPECT_FLOAT_EQ(f.Of(entity).health, c.healthAfter);
        EXPECT_EQ(f.Of(entity).damageRatio, 0.0f);
        EXPECT_TRUE(f.world.GetComponent<ECS::TransformComponent>(entity)->visible);
        EXPECT_EQ(respawned, 1);
    }
}

TEST(DestructionSystem, CleanupWithoutDelayWaitsForSomeoneElse)
{
    DestructionWorld f;
    const Entity kept = f.world.CreateEntity();
    const Entity timed = f.world.CreateEntity();
    // A negative delay means no timer: the entity stays tracked until something else deletes it.
    // The other one has 0.1 s, about three steps of the ten.
    f.system.TrackFragmentEntity(kept, -1.0f);
    f.system.TrackFragmentEntity(timed, 0.1f);
    for (int frame = 0; frame < 10; ++frame) {
        f.system.Update(kStep);
    }
    EXPECT_TRUE(f.world.IsValid(kept));
    EXPECT_FALSE(f.world.IsValid(timed)) << "its delay ran out";
    ASSERT_EQ(f.system.FragmentCleanup().size(), 1u);
    // The system holds just an id, so it has to notice on its next Update that the entity is gone
    // and drop the entry.
    f.world.DestroyEntity(kept);
    f.system.Update(kStep);
    EXPECT_TRUE(f.system.FragmentCleanup().empty());
}

TEST(DestructionSystem, AChainFallsOneLinkPerFrameAndFades)
{
    DestructionWorld f;
    Simulation::DebrisSettings settings;
    settings.chainReaction = true;
    f.system.SetDefaultDebrisSettings(settings);
    std::vector<Entity> links;
    for (int i = 0; i < 10; ++i) {
        // Links are 1.5 apart, and the expected one break per frame means that a link reaches the
        // neighbour at 1.5 but not the next at 3.0. Any hit destroys them, so the strength decides
        // just how far the chain runs.
        links.push_back(f.Destructible({1.5f * static_cast<float>(i), 5.0f, 0.0f}, 1.0f, true));
    }
    const auto destroyedCount = [&] {
        int count = 0;
        for (const Entity link : links) {
            count += f.Of(link).isDestroyed ? 1 : 0;
        }
        return count;
    };
    f.system.Destroy(links[0], {}, kDown, 1.0f);
    // A break queues its neighbour for the following frame, with half the strength. The source has
    // 1 and the sixth link 0.5^6 = 0.0156, still above 0.01, so seven of the ten fall.
    for (int frame = 1; frame <= 7; ++frame) {
        f.system.Update(kStep);
        EXPECT_EQ(destroyedCount(), frame) << "frame " << frame;
    }
    for (int frame = 0; frame < 5; ++frame) {
        f.system.Update(kStep);
    }
    EXPECT_EQ(destroyedCount(), 7) << "the source and six links: the next share, 0.5^7, is below 0.01";
}

TEST(DestructionSystem, AChainWearsDownHealthWithoutDestroyingTheHealthy)
{
    DestructionWorld f;
    Simulation::DebrisSettings settings;
    settings.chainReaction = true;
    f.system.SetDefaultDebrisSettings(settings);
    const Entity source = f.Destructible({}, 1.0f, true);
    // Both neighbours stand 1 away and get a share of 0.5. This one goes from 2 to 1.5 and
    // survives; the other has 0.4, less than the share, so it is queued for the next frame, pushed
    // away from the source.
    const Entity sturdy = f.Destructible({1.0f, 0.0f, 0.0f}, 2.0f, false);
    const Entity weak = f.Destructible({0.0f, 1.0f, 0.0f}, 0.4f, false);
    f.system.Destroy(source, {}, kDown, 1.0f);
    f.system.Update(kStep);
    EXPECT_FLOAT_EQ(f.Of(sturdy).health, 1.5f);
    ASSERT_EQ(f.system.PendingRequests().size(), 1u);
    EXPECT_EQ(f.system.PendingRequests()[0].entity, weak);
    EXPECT_FLOAT_EQ(f.system.PendingRequests()[0].strength, 0.5f);
    EXPECT_EQ(f.system.PendingRequests()[0].direction, (Vector3{0.0f, 1.0f, 0.0f}));
}

TEST(DestructionSystem, DebrisBouncesOnTheGround)
{
    DestructionWorld f;
    const Entity entity = f.Destructible({0.0f, 0.2f, 0.0f}, 1.0f, true);
    f.system.Destroy(entity, {0.0f, 5.0f, 0.0f}, kDown, 20.0f);
    bool bounced = false;
    // Forty frames are about 1.3 s of falling from a height of 0.2.
    for (int frame = 0; frame < 40; ++frame) {
        f.system.Update(kStep);
        for (const auto& piece : f.system.Debris()) {
            EXPECT_GE(piece.position.y, 0.0f);
            // An exact comparison works because a piece that reaches the ground is put at 0. The
            // flag makes the test fail if no piece ever gets there, which the loop alone would not
            // notice.
            if (piece.position.y == 0.0f) {
                bounced = true;
                EXPECT_GE(piece.velocity.y, 0.0f) << "reversed and damped";
            }
        }
    }
    EXPECT_TRUE(bounced);
}

TEST(DestructionSystem, DebrisIsRemovedWhenItsLifetimeEnds)
{
    DestructionWorld f;
    const Entity entity = f.Destructible({}, 1.0f, true);
    f.system.Destroy(entity, {}, kDown, 1.0f);
    f.system.Update(kStep);
    ASSERT_EQ(f.system.Debris().size(), 8u);
    // The longest lifetime is 1.3 x 3 s.
    for (int frame = 0; frame < 4 * 30; ++frame) {
        f.system.Update(kStep);
    }
    EXPECT_TRUE(f.system.Debris().empty());
}

TEST(DestructionSystem, ASceneChangeForgetsTheOldScenesEntities)
{
    DestructionWorld f;
    const Entity oldFragment = f.world.CreateEntity();
    f.system.TrackFragmentEntity(oldFragment, 0.1f);
    const Entity target = f.Destructible({}, 1.0f, true);
    f.system.Destroy(target, {}, kDown, 1.0f);
    f.world.Clear();
    // Clearing the World does not reach the system's own lists, so it has to be told. Otherwise a
    // tracked id would outlive its entity.
    f.system.OnWorldReplaced();
    EXPECT_TRUE(f.system.PendingRequests().empty());
    EXPECT_TRUE(f.system.FragmentCleanup().empty());
    const Entity reused = f.world.CreateEntity();
    // The test depends on this: with a different id, an old cleanup entry could not hit the new
    // entity and the last check would prove nothing. Ten frames are well past the old 0.1 s delay.
    ASSERT_EQ(reused, oldFragment) << "ids start again";
    for (int frame = 0; frame < 10; ++frame) {
        f.system.Update(kStep);
        f.world.Update(0.0f);
    }
    EXPECT_TRUE(f.world.IsValid(reused)) << "the new scene's entity is not the old fragment";
}

} // namespace
