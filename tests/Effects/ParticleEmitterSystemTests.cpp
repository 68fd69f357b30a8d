/*
 * Tests the CPU particle emitters by stepping a small world with chosen time steps and reading the
 * pool inside each emitter component. Tests start from an emitter that does nothing by itself and
 * switch on only the settings they examine, so few effects mix. One system updates every emitter
 * in the world and owns the random generator they draw from. Where random values matter, a test
 * copies the generator's state before the update and replays the draws in the same order, which
 * makes both the results and the number of draws checkable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/World.h"
#include "Effects/ParticleEmitterSystem.h"

using namespace Orvek;
using ECS::Entity;
using ECS::Particle;
using ECS::ParticleEmitterComponent;
using Math::Vector3;

namespace {

/// The emitters' generator, replayed from its current state to predict what the next spawns draw.
class ReferenceRandom {
public:
    // The state must not be zero, because xorshift maps zero to itself and would then return zero
    // forever.
    explicit ReferenceRandom(uint32_t state) : m_State(state) {}
    float Draw()
    {
        // The three shifts and their order define the sequence; changing one makes the replay
        // diverge from the system after a single draw.
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        // Drops the top bit and scales by about 2^-31, which maps the remaining 31 bits onto 0 to
        // 1. The state itself keeps all 32 bits.
        return static_cast<float>(m_State & 0x7FFFFFFFu) * 4.656613e-10f;
    }
    // Maps a draw of 0 to -range, 0.5 to 0 and 1 to +range. It uses up one draw even when the
    // range is zero.
    float DrawPlusMinus(float range) { return Draw() * 2.0f * range - range; }
    uint32_t State() const { return m_State; }

private:
    uint32_t m_State;
};

/// An emitter that does nothing on its own: no emission, no spread, no forces, long lives, straight up.
ParticleEmitterComponent StillEmitter()
{
    ParticleEmitterComponent emitter;
    emitter.emissionRate = 0.0f;
    // Far longer than the time any test steps through, so particles die only where a test shortens
    // their life.
    emitter.lifetime = 100.0f;
    emitter.lifetimeVariance = 0.0f;
    emitter.startSpeed = 0.0f;
    emitter.speedVariance = 0.0f;
    // Multipliers of 1 keep the spawn speed constant over a particle's life, so positions can be
    // worked out by hand.
    emitter.speedMultiplierMid = 1.0f;
    emitter.speedMultiplierEnd = 1.0f;
    emitter.gravity = {0.0f, 0.0f, 0.0f};
    // Not a known shape, so spawning takes the fallback direction, straight up, and makes no shape
    // draws.
    emitter.shape = 7;
    emitter.maxParticles = 100;
    return emitter;
}

// GoogleTest builds a new fixture for each test, so neither the world nor the random state carries
// over from one test to the next.
class ParticleEmitterTest : public ::testing::Test {
protected:
    // The transform is added along with the settings because the system passes over an emitter
    // without one.
    Entity AddEmitter(const ParticleEmitterComponent& settings, Vector3 origin = {})
    {
        const Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = origin;
        world.AddComponent(entity, transform);
        world.AddComponent(entity, settings);
        return entity;
    }
    // Looks the component up anew on each call, so tests need not hold a reference across updates.
    // The entity must carry an emitter, as the pointer is dereferenced directly.
    ParticleEmitterComponent& Emitter(Entity entity) { return *world.GetComponent<ParticleEmitterComponent>(entity); }
    void Update(float dt) { system.Update(dt, &world); }

    ECS::World world;
    Effects::ParticleEmitterSystem system;
};

// The second draw also covers the mask: its state is 2497366906, above 2^31, and without the top
// bit it is 349883258, or about 0.1629.
TEST(ParticleRandomTest, TheReferenceIsTheClassicXorshift)
{
    // The generator's seed and its first outputs, so the replay that checks the emitters cannot drift with them.
    ReferenceRandom reference(2463534242u);
    EXPECT_NEAR(reference.Draw(), 0.33689278f, 1e-7f);
    EXPECT_EQ(reference.State(), 723471715u);
    EXPECT_NEAR(reference.Draw(), 0.16292709f, 1e-7f);
}

// An emitter adds rate times dt to an accumulator, spawns the whole particles in it and keeps the
// fraction for later updates.
TEST_F(ParticleEmitterTest, ContinuousEmissionOwesFractionsAndIsCapped)
{
    ParticleEmitterComponent slow = StillEmitter();
    slow.emissionRate = 10.0f;
    const Entity slowEntity = AddEmitter(slow);
    ParticleEmitterComponent flood = StillEmitter();
    flood.emissionRate = 100000.0f;
    flood.maxParticles = 1000;
    const Entity floodEntity = AddEmitter(flood);

    // Rate 10 at dt 0.05: the accumulator reaches 1 on every second update.
    const uint32_t expectedSlow[] = {0, 1, 1, 2};
    for (uint32_t expected : expectedSlow) {
        system.Update(0.05f, &world);
        EXPECT_EQ(Emitter(slowEntity).aliveCount, expected);
    }
    // The four updates above ran this emitter too, so its count and debt are cleared to make the
    // next result that of a single update.
    Emitter(floodEntity).aliveCount = 0;
    Emitter(floodEntity).emitAccumulator = 0.0f;
    system.Update(1.0f, &world);
    // The rate counts as 5000 and at most 128 are owed at once.
    EXPECT_EQ(Emitter(floodEntity).aliveCount, 128u);
    // The pool of 1000 had room for all 128, and the rest of the 5000 was dropped by the cap
    // instead of being carried over.
    EXPECT_FLOAT_EQ(Emitter(floodEntity).emitAccumulator, 0.0f);
}

// The first update owes 100, spawns 4 and keeps 96. The second raises that to 196, which the cap
// cuts to 128, and no slot is free to pay any of it.
TEST_F(ParticleEmitterTest, AFullPoolKeepsWhatItOwes)
{
    ParticleEmitterComponent settings = StillEmitter();
    settings.emissionRate = 100.0f;
    settings.maxParticles = 4;
    const Entity entity = AddEmitter(settings);
    Update(1.0f);
    EXPECT_EQ(Emitter(entity).aliveCount, 4u);
    EXPECT_FLOAT_EQ(Emitter(entity).emitAccumulator, 96.0f);
    Update(1.0f);
    EXPECT_EQ(Emitter(entity).aliveCount, 4u);
    EXPECT_FLOAT_EQ(Emitter(entity).emitAccumulator, 128.0f);
}

// The burst timer must reach the interval: 0.3 is short of 0.5, while 0.6 passes it. An interval
// of zero turns bursts off, whatever their count.
TEST_F(ParticleEmitterTest, BurstsComeOncePerIntervalAndNeedAnInterval)
{
    ParticleEmitterComponent bursting = StillEmitter();
    bursting.burstCount = 3;
    bursting.burstInterval = 0.5f;
    const Entity burstEntity = AddEmitter(bursting);
    ParticleEmitterComponent noInterval = StillEmitter();
    noInterval.burstCount = 50;
    noInterval.burstInterval = 0.0f;
    const Entity noIntervalEntity = AddEmitter(noInterval);

    Update(0.3f);
    EXPECT_EQ(Emitter(burstEntity).aliveCount, 0u);
    Update(0.3f);
    EXPECT_EQ(Emitter(burstEntity).aliveCount, 3u);
    // Four intervals' worth of time still gives one burst in one update.
    Update(2.0f);
    EXPECT_EQ(Emitter(burstEntity).aliveCount, 6u);
    EXPECT_EQ(Emitter(noIntervalEntity).aliveCount, 0u);
}

// A new particle is aged in the update that spawns it, so a life of 1 reads 0.75 after the first
// step of 0.25 and runs out on the fourth.
TEST_F(ParticleEmitterTest, AParticleAgesAlongItsCurvesAndGoesOnTheFourthUpdate)
{
    ParticleEmitterComponent settings = StillEmitter();
    settings.lifetime = 1.0f;
    settings.burstCount = 1;
    settings.burstInterval = 0.25f;
    settings.startSize = 1.0f;
    settings.endSize = 0.0f;
    // With a negative middle size, the size runs straight from start to end, as the steps below
    // expect.
    settings.sizeMid = -1.0f;
    settings.startAlpha = 1.0f;
    settings.endAlpha = 0.0f;
    settings.startColor = {0.0f, 0.0f, 1.0f};
    settings.endColor = {1.0f, 0.0f, 0.0f};
    const Entity entity = AddEmitter(settings);

    struct Step {
        float t;
        float size;
    };
    const Step steps[] = {{0.25f, 0.75f}, {0.5f, 0.5f}, {0.75f, 0.25f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.t);
        Update(0.25f);
        // Cleared after the update that spawned the particle; otherwise the interval of 0.25 would
        // bring another on every step.
        Emitter(entity).burstCount = 0; // one particle only
        ASSERT_EQ(Emitter(entity).aliveCount, 1u);
        const Particle& particle = Emitter(entity).particles[0];
        EXPECT_FLOAT_EQ(particle.life, 1.0f - step.t);
        EXPECT_FLOAT_EQ(particle.size, step.size);
        EXPECT_FLOAT_EQ(particle.alpha, 1.0f - step.t);
        EXPECT_FLOAT_EQ(particle.color.x, step.t);
        EXPECT_FLOAT_EQ(particle.color.z, 1.0f - step.t);
    }
    Update(0.25f);
    EXPECT_EQ(Emitter(entity).aliveCount, 0u);
}

// Live particles stay packed at the front of the pool, so removal costs one move but does not keep
// their order. An index is no lasting handle to a particle.
TEST_F(ParticleEmitterTest, RemovingAParticleMovesTheLastIntoItsSlot)
{
    ParticleEmitterComponent settings = StillEmitter();
    settings.burstCount = 3;
    settings.burstInterval = 0.1f;
    const Entity entity = AddEmitter(settings);
    Update(0.1f);
    Emitter(entity).burstCount = 0;
    ASSERT_EQ(Emitter(entity).aliveCount, 3u);
    // Less than the coming step of 0.1, so only this particle runs out; the others have a life of
    // 100.
    Emitter(entity).particles[0].life = 0.05f;
    Emitter(entity).particles[2].rotation = 42.0f; // the tag of the last one
    Update(0.1f);
    ASSERT_EQ(Emitter(entity).aliveCount, 2u);
    EXPECT_FLOAT_EQ(Emitter(entity).particles[0].rotation, 42.0f);
}

// Speed, rotation and rotation speed each take a draw even with no variance, while a lifetime
// variance of zero takes none. The particle also moves in its spawn update: y is 2 + 2 x 0.5 = 3.
TEST_F(ParticleEmitterTest, UnknownShapeEmitsStraightUpWithoutShapeDraws)
{
    ParticleEmitterComponent settings = StillEmitter();
    settings.startSpeed = 2.0f;
    settings.burstCount = 1;
    settings.burstInterval = 0.5f;
    const Entity entity = AddEmitter(settings, {1.0f, 2.0f, 3.0f});
    // Copied before the update, since the spawn advances the system's state.
    ReferenceRandom reference(system.RandomState());
    Update(0.5f);
    ASSERT_EQ(Emitter(entity).aliveCount, 1u);
    const Particle& particle = Emitter(entity).particles[0];
    EXPECT_FLOAT_EQ(particle.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(particle.velocity.y, 2.0f);
    EXPECT_FLOAT_EQ(particle.velocity.z, 0.0f);
    EXPECT_FLOAT_EQ(particle.position.x, 1.0f);
    EXPECT_FLOAT_EQ(particle.position.y, 3.0f);
    EXPECT_FLOAT_EQ(particle.position.z, 3.0f);
    // Speed, rotation and rotation speed only.
    for (int draw = 0; draw < 3; ++draw) {
        reference.Draw();
    }
    EXPECT_EQ(system.RandomState(), reference.State());
}

// The order is fixed: shape, lifetime, speed, rotation, rotation speed. Adding, dropping or
// swapping a draw changes every value after it, for this particle and for later spawns.
TEST_F(ParticleEmitterTest, EachShapeDrawsItsShareInOrder)
{
    struct Case {
        uint8_t shape;
        int shapeDraws;
    };
    const Case cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 5}, {9, 0}};
    for (const Case& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.shape));
        // Removes the previous case's emitter, whose spawns would draw from the same generator.
        // The generator itself runs on, so each case starts its replay from the current state.
        world.Clear();
        ParticleEmitterComponent settings = StillEmitter();
        settings.shape = testCase.shape;
        settings.shapeRadius = 2.0f;
        settings.lifetimeVariance = 0.5f; // one more draw
        settings.burstCount = 1;
        settings.burstInterval = 0.001f;
        settings.rotationVariance = 1.0f;
        settings.rotationSpeedVariance = 1.0f;
        settings.speedVariance = 1.0f;
        settings.startSpeed = 3.0f;
        const Entity entity = AddEmitter(settings, {10.0f, 20.0f, 30.0f});
        ReferenceRandom reference(system.RandomState());
        Vector3 offset;
        // Shape 4 draws its position offset first, within plus or minus the radius on each axis.
        // Its other two draws are skipped below along with those of the remaining shapes.
        if (testCase.shape == 4) {
            offset.x = reference.DrawPlusMinus(2.0f);
            offset.y = reference.DrawPlusMinus(2.0f);
            offset.z = reference.DrawPlusMinus(2.0f);
        }
        for (int draw = testCase.shape == 4 ? 3 : 0; draw < testCase.shapeDraws; ++draw) {
            reference.Draw();
        }
        const float life = 100.0f + reference.DrawPlusMinus(0.5f);
        const float speed = 3.0f + reference.DrawPlusMinus(1.0f);
        const float rotation = reference.DrawPlusMinus(1.0f);
        const float rotationSpeed = reference.DrawPlusMinus(1.0f);

        const float dt = 0.001f;
        Update(dt);
        EXPECT_EQ(system.RandomState(), reference.State());
        ASSERT_EQ(Emitter(entity).aliveCount, 1u);
        const Particle& particle = Emitter(entity).particles[0];
        EXPECT_FLOAT_EQ(particle.maxLife, life);
        EXPECT_NEAR(particle.velocity.Length(), speed, 1e-4f);
        EXPECT_NEAR(particle.rotationSpeed, rotationSpeed, 1e-6f);
        EXPECT_NEAR(particle.rotation, rotation + rotationSpeed * dt, 1e-5f);
        // Undoes the one step of movement to recover the spawn point. This holds because the
        // emitter has no gravity and its speed multipliers are 1.
        const Vector3 spawnedAt = particle.position - particle.velocity * dt;
        if (testCase.shape == 4) {
            EXPECT_NEAR(spawnedAt.x, 10.0f + offset.x, 1e-4f);
            EXPECT_NEAR(spawnedAt.y, 20.0f + offset.y, 1e-4f);
            EXPECT_NEAR(spawnedAt.z, 30.0f + offset.z, 1e-4f);
        } else if (testCase.shape == 1 || testCase.shape == 2) {
            // Shapes 1 and 2 spawn on the surface of a sphere with the shape's radius, not inside
            // it.
            EXPECT_NEAR((spawnedAt - Vector3{10.0f, 20.0f, 30.0f}).Length(), 2.0f, 1e-4f);
        }
        // Shape 2 keeps to the upper half, so its particles never start downwards.
        if (testCase.shape == 2) {
            EXPECT_GE(particle.velocity.y, 0.0f);
        }
    }
}

// A lifetime of zero is raised to 0.01 and a negative speed to zero, so the particle does not fly
// backwards. The step of 0.001 is shorter than that minimum life, which leaves the particle alive
// to inspect.
TEST_F(ParticleEmitterTest, SpawnEdgeValues)
{
    ParticleEmitterComponent settings = StillEmitter();
    settings.lifetime = 0.0f;
    settings.startSpeed = -5.0f;
    settings.burstCount = 1;
    settings.burstInterval = 0.001f;
    const Entity entity = AddEmitter(settings);
    Update(0.001f);
    ASSERT_EQ(Emitter(entity).aliveCount, 1u);
    const Particle& particle = Emitter(entity).particles[0];
    EXPECT_FLOAT_EQ(particle.maxLife, 0.01f); // never born dead
    EXPECT_FLOAT_EQ(particle.velocity.Length(), 0.0f);
}

TEST_F(ParticleEmitterTest, NonFiniteSettingsCountAsZero)
{
    // As constants these can be used in the lambdas without a capture, and only lambdas without
    // captures convert to the function pointer in Case.
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        void (*apply)(ParticleEmitterComponent&);
        uint32_t alive;
        float maxLife; ///< of the first particle, when one lives
    };
    const Case cases[] = {
        {"infinite rate spawns nothing", [](ParticleEmitterComponent& e) { e.emissionRate = inf; }, 0, 0.0f},
        {"NaN rate spawns nothing", [](ParticleEmitterComponent& e) { e.emissionRate = nan; }, 0, 0.0f},
        {"NaN burst interval bursts never",
         [](ParticleEmitterComponent& e) {
             e.burstCount = 5;
             e.burstInterval = nan;
         },
         0, 0.0f},
        {"infinite lifetime is the shortest",
         [](ParticleEmitterComponent& e) {
             e.burstCount = 1;
             e.burstInterval = 0.001f;
             e.lifetime = inf;
         },
         1, 0.01f},
        {"NaN lifetime is the shortest",
         [](ParticleEmitterComponent& e) {
             e.burstCount = 1;
             e.burstInterval = 0.001f;
             e.lifetime = nan;
         },
         1, 0.01f},
        {"infinite variance adds nothing",
         [](ParticleEmitterComponent& e) {
             e.burstCount = 1;
             e.burstInterval = 0.001f;
             e.lifetime = 3.0f;
             e.lifetimeVariance = inf;
         },
         1, 3.0f},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        world.Clear();
        ParticleEmitterComponent settings = StillEmitter();
        testCase.apply(settings);
        const Entity entity = AddEmitter(settings);
        // Longer than the burst interval of 0.001, so a burst falls due, yet shorter than the
        // minimum life of 0.01, so its particle is still there.
        Update(0.005f);
        ASSERT_EQ(Emitter(entity).aliveCount, testCase.alive);
        if (testCase.alive > 0) {
            EXPECT_FLOAT_EQ(Emitter(entity).particles[0].maxLife, testCase.maxLife);
        }
    }
    // Forces that are not numbers leave the particles where numbers put them.
    world.Clear();
    ParticleEmitterComponent settings = StillEmitter();
    // One particle per update at a step of 0.05. The first has been through two steps when it is
    // checked, enough for a bad force to have reached its position.
    settings.emissionRate = 20.0f;
    settings.startSpeed = inf;
    settings.gravity = {nan, inf, 0.0f};
    settings.drag = nan;
    const Entity entity = AddEmitter(settings);
    Update(0.05f);
    Update(0.05f);
    ASSERT_EQ(Emitter(entity).aliveCount, 2u);
    const Particle& particle = Emitter(entity).particles[0];
    EXPECT_TRUE(std::isfinite(particle.position.x) && std::isfinite(particle.position.y) &&
                std::isfinite(particle.position.z));
    EXPECT_TRUE(std::isfinite(particle.velocity.Length()));
}

// The pool is resized to fit maxParticles even while the emitter is stopped. Shrinking drops the
// particles at the end, growing leaves the live count alone, and the size stops at 16384.
TEST_F(ParticleEmitterTest, PoolFollowsMaxParticlesAndKeepsTheFirst)
{
    ParticleEmitterComponent settings = StillEmitter();
    settings.shape = 0; // each particle its own direction
    settings.startSpeed = 1.0f;
    settings.burstCount = 50;
    settings.burstInterval = 0.1f;
    const Entity entity = AddEmitter(settings);
    Update(0.1f);
    ASSERT_EQ(Emitter(entity).aliveCount, 50u);
    // A copy, because the next update cuts down the pool these particles come from.
    const std::vector<Particle> before(Emitter(entity).particles.begin(), Emitter(entity).particles.begin() + 10);

    // Stopped so that nothing moves or spawns, which lets the kept particles be compared with the
    // copy exactly.
    Emitter(entity).isPlaying = false;
    Emitter(entity).maxParticles = 10;
    Update(0.1f);
    ASSERT_EQ(Emitter(entity).particles.size(), 10u);
    EXPECT_EQ(Emitter(entity).capacity, 10u);
    EXPECT_EQ(Emitter(entity).aliveCount, 10u);
    for (size_t i = 0; i < before.size(); ++i) {
        // Directions differ between particles, so a reordered pool would fail here even with the
        // right count.
        EXPECT_FLOAT_EQ(Emitter(entity).particles[i].position.x, before[i].position.x) << i;
        EXPECT_FLOAT_EQ(Emitter(entity).particles[i].velocity.y, before[i].velocity.y) << i;
    }

    Emitter(entity).maxParticles = 100000;
    Update(0.1f);
    EXPECT_EQ(Emitter(entity).particles.size(), 16384u);
    EXPECT_EQ(Emitter(entity).capacity, 16384u);
    EXPECT_EQ(Emitter(entity).aliveCount, 10u);
    // A slot that never held a particle reads as a fresh one.
    const Particle& fresh = Emitter(entity).particles[16000];
    EXPECT_FLOAT_EQ(fresh.maxLife, 1.0f);
    EXPECT_FLOAT_EQ(fresh.size, 0.5f);
}

// Stopping pauses everything: no movement, no aging, no emission, and the elapsed time stands
// still. Particles already in the air wait where they are.
TEST_F(ParticleEmitterTest, AStoppedEmitterFreezesItsParticles)
{
    ParticleEmitterComponent settings = StillEmitter();
    settings.startSpeed = 1.0f;
    settings.gravity = {0.0f, -9.8f, 0.0f};
    settings.emissionRate = 20.0f;
    const Entity entity = AddEmitter(settings);
    Update(0.05f);
    ASSERT_EQ(Emitter(entity).aliveCount, 1u);
    const Particle before = Emitter(entity).particles[0];
    Emitter(entity).isPlaying = false;
    Update(0.05f);
    ASSERT_EQ(Emitter(entity).aliveCount, 1u);
    EXPECT_FLOAT_EQ(Emitter(entity).particles[0].position.y, before.position.y);
    EXPECT_FLOAT_EQ(Emitter(entity).particles[0].life, before.life);
    EXPECT_FLOAT_EQ(Emitter(entity).elapsed, 0.05f);
}

// The first update marks an emitter as initialized and applies playOnAwake, so a waiting emitter
// is set up but not playing.
TEST_F(ParticleEmitterTest, FirstSightAndTheNonLoopingFinish)
{
    ParticleEmitterComponent waiting = StillEmitter();
    waiting.playOnAwake = false;
    const Entity waitingEntity = AddEmitter(waiting);
    ParticleEmitterComponent once = StillEmitter();
    // Without looping, the emitter stops by itself once its time is over and its last particle is
    // gone.
    once.loop = false;
    once.lifetime = 0.1f;
    once.burstCount = 2;
    once.burstInterval = 0.05f;
    const Entity onceEntity = AddEmitter(once);
    // No transform: not an emitter.
    const Entity bare = world.CreateEntity();
    world.AddComponent(bare, StillEmitter());

    Update(0.05f);
    EXPECT_TRUE(Emitter(waitingEntity).initialized);
    EXPECT_FALSE(Emitter(waitingEntity).isPlaying);
    // The emitter component alone is not enough; the system leaves it untouched, so its setup has
    // not run.
    EXPECT_FALSE(Emitter(bare).initialized);
    ASSERT_TRUE(Emitter(onceEntity).isPlaying);
    EXPECT_EQ(Emitter(onceEntity).aliveCount, 2u);
    // Another burst would fall due on each of the next updates and keep the emitter from running
    // empty.
    Emitter(onceEntity).burstCount = 0;
    Update(0.05f);
    Update(0.05f);
    EXPECT_EQ(Emitter(onceEntity).aliveCount, 0u);
    EXPECT_FALSE(Emitter(onceEntity).isPlaying);

    // A null world is accepted, and the call returns without effect.
    system.Update(0.05f, nullptr); // nothing to run
}

// The count is plain component data that other code can write, so it is limited to the pool size
// before it is used as a loop bound.
TEST_F(ParticleEmitterTest, ALiveCountPastThePoolIsClamped)
{
    const Entity entity = AddEmitter(StillEmitter());
    // The first update sizes the pool to 100 slots, all still unused because this emitter spawns
    // nothing.
    Update(0.05f);
    Emitter(entity).aliveCount = 1000000;
    // Clamped to the pool, whose never-used slots have no life left.
    Update(0.05f);
    EXPECT_EQ(Emitter(entity).aliveCount, 0u);
}

} // namespace
