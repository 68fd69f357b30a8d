/*
 * Turns emitters placed in a small ECS world into draw instances and checks which particles
 * appear, in what order and with what values. Each test makes emitters with Started, changes the
 * fields it is about, stores them with AddEmitter and then calls Build. Build runs the gather and
 * the builder in sequence, returns how many particles did not fit the capacity and leaves the kept
 * ones in the output vector. The expected numbers follow from the fixed position, size and alpha
 * that Started gives each particle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/World.h"
#include "Effects/EffectSources.h"
#include "Effects/ParticleInstances.h"

using namespace Orvek;
using ECS::Entity;
using ECS::ParticleEmitterComponent;
using Effects::ParticleInstance;

namespace {

/// An emitter the particle system has set up, holding count particles at x = first, first + 1, ...
ParticleEmitterComponent Started(uint32_t count, float first = 0.0f)
{
    ParticleEmitterComponent emitter;
    emitter.initialized = true;
    emitter.particles.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Only x differs between particles, so an instance's worldPos[0] tells which particle it
        // came from.
        emitter.particles[i].position = {first + static_cast<float>(i), 1.0f, 2.0f};
        emitter.particles[i].size = 0.25f;
        emitter.particles[i].alpha = 0.5f;
    }
    emitter.aliveCount = count;
    return emitter;
}

// Passing false for visible matters only together with a transform; without one there is no flag
// to carry it.
Entity AddEmitter(ECS::World& world, const ParticleEmitterComponent& emitter, bool transform = true,
                  bool visible = true)
{
    const Entity entity = world.CreateEntity();
    if (transform) {
        ECS::TransformComponent t;
        t.position = {100.0f, 100.0f, 100.0f}; // particles are in world space: never added
        t.visible = visible;
        world.AddComponent(entity, t);
    }
    world.AddComponent(entity, emitter);
    return entity;
}

/// The instances of world's emitters as the frame's gather hands them over.
uint32_t Build(const ECS::World& world, uint32_t capacity, std::vector<ParticleInstance>& out)
{
    // The builder sees only what the gather put into sources, so the gather has to run first.
    Effects::EffectSources sources;
    Effects::GatherEffectSources(world, sources);
    return Effects::BuildParticleInstances(sources.emitters, capacity, out);
}

} // namespace

TEST(ParticleInstances, RecordsTheLiveParticlesInWorldSpaceAtTwiceTheirSize)
{
    ECS::World world;
    ParticleEmitterComponent emitter = Started(3);
    // The pool still holds three entries, so it must be aliveCount, not the vector's size, that
    // ends the read.
    emitter.aliveCount = 2; // the third is dead
    AddEmitter(world, emitter);
    std::vector<ParticleInstance> out;
    EXPECT_EQ(Build(world, 16384, out), 0u);
    ASSERT_EQ(out.size(), 2u);
    // Particle 1 sits at x = 0 + 1. Had the transform's position been added, this would be 101.
    EXPECT_FLOAT_EQ(out[1].worldPos[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1].worldPos[1], 1.0f);
    EXPECT_FLOAT_EQ(out[1].worldPos[2], 2.0f);
    EXPECT_FLOAT_EQ(out[1].size, 0.5f);
    EXPECT_FLOAT_EQ(out[1].alpha, 0.5f);
    EXPECT_FLOAT_EQ(out[1].stretch, 1.0f);
    EXPECT_FLOAT_EQ(out[1].stretchDir[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1].stretchDir[1], 0.0f);
}

TEST(ParticleInstances, EmittersWithoutAVisibleTransformOrNotYetStartedDrawNothing)
{
    ECS::World world;
    AddEmitter(world, Started(4), false);
    AddEmitter(world, Started(4), true, false);
    ParticleEmitterComponent waiting = Started(4);
    waiting.initialized = false;
    AddEmitter(world, waiting);
    // Seven stale entries show that the builder empties the vector instead of appending to it.
    std::vector<ParticleInstance> out(7);
    EXPECT_EQ(Build(world, 16384, out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(ParticleInstances, StretchFollowsSpeedAndAStillParticlePointsUp)
{
    // The expected stretch is speed times scale, but at least 1. The direction is the x and y of
    // the velocity divided by the full 3D speed, so motion along z shortens it: {0, 3, 4} has
    // speed 5 and gives (0, 3 / 5) = (0, 0.6).
    struct Case {
        float vx, vy, vz, scale;
        uint8_t mode;
        float stretch, dirX, dirY;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the third row a speed of 0.0005 counts as standing still, so the direction is (0, 1) and
    // not the (1, 0) its velocity would give.
    const Case cases[] = {
        {0.0f, 3.0f, 4.0f, 2.0f, 1, 10.0f, 0.0f, 0.6f}, // speed 5 x 2
        {3.0f, 0.0f, 4.0f, 0.1f, 1, 1.0f, 0.6f, 0.0f},  // 0.5 counts as 1
        {0.0005f, 0.0f, 0.0f, 1.0f, 1, 1.0f, 0.0f, 1.0f},
        {0.0f, 3.0f, 4.0f, 0.0f, 1, 1.0f, 0.0f, 0.0f}, // no scale: not stretched
        {0.0f, 3.0f, 4.0f, 2.0f, 0, 1.0f, 0.0f, 0.0f}, // billboard mode
        {0.0f, 3.0f, 4.0f, nan, 1, 1.0f, 0.0f, 0.0f},  // a NaN scale is no scale
    };
    for (const Case& c : cases) {
        ECS::World world;
        ParticleEmitterComponent emitter = Started(1);
        emitter.renderMode = c.mode;
        emitter.velocityStretchScale = c.scale;
        emitter.particles[0].velocity = {c.vx, c.vy, c.vz};
        AddEmitter(world, emitter);
        std::vector<ParticleInstance> out;
        Build(world, 16384, out);
        ASSERT_EQ(out.size(), 1u);
        SCOPED_TRACE(testing::Message() << "velocity " << c.vx << ", " << c.vy << ", " << c.vz << " scale " << c.scale);
        EXPECT_NEAR(out[0].stretch, c.stretch, 1e-5f);
        EXPECT_NEAR(out[0].stretchDir[0], c.dirX, 1e-5f);
        EXPECT_NEAR(out[0].stretchDir[1], c.dirY, 1e-5f);
    }
}

TEST(ParticleInstances, PastTheCapacityTheFirstInEntityAndParticleOrderAreKept)
{
    ECS::World world;
    // The two emitters use separate ranges of x, so one value names both the emitter and the
    // particle. Floats hold whole numbers of this size exactly.
    AddEmitter(world, Started(12000, 0.0f));
    AddEmitter(world, Started(8000, 100000.0f));
    std::vector<ParticleInstance> out;
    // 12000 + 8000 particles against 16384 places leave 3616 over.
    EXPECT_EQ(Build(world, 16384, out), 20000u - 16384u);
    ASSERT_EQ(out.size(), 16384u);
    EXPECT_FLOAT_EQ(out[11999].worldPos[0], 11999.0f);
    EXPECT_FLOAT_EQ(out[12000].worldPos[0], 100000.0f);
    // The last place, 16383, holds particle 16383 - 12000 = 4383 of the second emitter.
    EXPECT_FLOAT_EQ(out[16383].worldPos[0], 100000.0f + 4383.0f);
}

TEST(ParticleInstances, ALiveCountPastThePoolReadsOnlyThePool)
{
    ECS::World world;
    ParticleEmitterComponent emitter = Started(5);
    // The builder has to take the smaller of this count and the pool's five entries. The 999995
    // that do not exist are not reported as left out either.
    emitter.aliveCount = 1000000;
    AddEmitter(world, emitter);
    std::vector<ParticleInstance> out;
    EXPECT_EQ(Build(world, 16384, out), 0u);
    EXPECT_EQ(out.size(), 5u);
}
