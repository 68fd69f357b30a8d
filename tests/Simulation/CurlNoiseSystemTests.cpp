/*
 * Checks how curl noise fields push particles, by recomputing the expected push from the same
 * noise function and comparing velocities exactly. A Scene holds one field and one emitter with a
 * live and a dead particle, and each table row reshapes the field, the particle's position or the
 * emitter. A row then runs one update and looks at two results: how far the field's own time
 * advanced and how the live particle's velocity changed. The second test covers the system's use
 * of its world pointer, before it is set and after shutdown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/World.h"
#include "Math/Noise.h"
#include "Simulation/CurlNoiseSystem.h"

using namespace Orvek;
using ECS::CurlNoiseFieldComponent;
using ECS::ParticleEmitterComponent;
using Math::Vector3;

namespace {

// Half a second, like the other round values here, is exact in binary, so a drift of 0.25 can be
// compared without a tolerance.
constexpr float kDt = 0.5f;
const Vector3 kCentre{1.0f, 2.0f, 3.0f};
const Vector3 kVelocity{0.25f, -1.0f, 2.0f};

/// One field around kCentre and one playing emitter holding a single particle, as each case shapes them.
struct Scene {
    ECS::World world;
    ECS::Entity field = 0;
    ECS::Entity emitter = 0;

    Scene(const std::function<void(CurlNoiseFieldComponent&)>& shapeField, const Vector3& particleAt,
          bool withTransform, bool playing)
    {
        field = world.CreateEntity();
        if (withTransform) {
            ECS::TransformComponent transform;
            transform.position = kCentre;
            world.AddComponent(field, transform);
        }
        CurlNoiseFieldComponent settings;
        // Starts away from zero and before shapeField runs, so a case may still overwrite it.
        settings.noiseTime = 1.0f;
        shapeField(settings);
        world.AddComponent(field, settings);
        emitter = world.CreateEntity();
        ParticleEmitterComponent particles;
        particles.isPlaying = playing;
        // Two records but one alive. The dead one lies at the centre, inside the box of a normal
        // field, so a loop over the whole array instead of aliveCount would be caught.
        particles.particles.resize(2);
        particles.particles[0].position = particleAt;
        particles.particles[0].velocity = kVelocity;
        particles.particles[1].position = kCentre; // not live
        particles.particles[1].velocity = kVelocity;
        particles.aliveCount = 1;
        world.AddComponent(emitter, particles);
    }

    const ECS::Particle& Particle(int i) { return world.GetComponent<ParticleEmitterComponent>(emitter)->particles[i]; }
    float NoiseTime() { return world.GetComponent<CurlNoiseFieldComponent>(field)->noiseTime; }
};

/// The push the field's own settings give a particle at p with the given weight, after this frame's drift.
Vector3 ExpectedPush(const CurlNoiseFieldComponent& f, const Vector3& p, float weight, int32_t octaves)
{
    // The field's time moves first and the push uses the new value: with the defaults, 1.0 + 0.5 *
    // 0.5 = 1.25.
    const float time = f.noiseTime + kDt * f.timeScale;
    const Vector3 flow = Noise::Curl3D(p.x, p.y, p.z + time, octaves, f.lacunarity, f.persistence, f.frequency,
                                       static_cast<uint32_t>(f.seed));
    // The test compares for equality, so regrouping these factors here or in the system can make
    // it fail through rounding alone.
    return flow * f.amplitude * weight * kDt;
}

TEST(CurlNoiseSystem, FieldsPushTheLiveParticlesOfPlayingEmittersInsideTheirBoxes)
{
    struct Case {
        const char* name;
        std::function<void(CurlNoiseFieldComponent&)> field;
        Vector3 at;
        float weight; ///< the expected push's weight; negative: the velocity stays as it was
        float drift;  ///< the expected advance of the field time
        bool transform = true;
        bool playing = true;
        int32_t octaves = 4; ///< the octaves of the expected push
    };
    const auto none = [](CurlNoiseFieldComponent&) {};
    const auto falloff = [](uint8_t f) { return [f](CurlNoiseFieldComponent& c) { c.falloff = f; }; };
    // The default half extent is 5, so 2.5 is halfway to the side.
    const Vector3 halfway{kCentre.x + 2.5f, kCentre.y, kCentre.z};
    // Lies exactly on the side in x, which still counts as inside: without falloff the particle
    // gets the full push there.
    const Vector3 surface{kCentre.x + 5.0f, kCentre.y - 1.0f, kCentre.z};
    // The smoothstep at one half: 0.25 * 2 = 0.5, the same weight that linear falloff gives at
    // this point.
    const float smoothHalf = 0.5f * 0.5f * (3.0f - 2.0f * 0.5f);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The drift column separates two kinds of refusal. A field without a transform, or with an
    // infinite or NaN setting, is skipped whole and its time stands still. A stopped emitter, a
    // missed box or a huge persistence still lets the time advance by 0.25 and only the push is
    // left out. Octaves above 16 act as 16.
    const Case cases[] = {
        {"centre", none, kCentre, 1.0f, 0.25f},
        {"halfway, smooth", none, halfway, smoothHalf, 0.25f},
        {"halfway, linear", falloff(1), halfway, 0.5f, 0.25f},
        {"halfway, none", falloff(0), halfway, 1.0f, 0.25f},
        {"outside", none, {kCentre.x, kCentre.y + 5.01f, kCentre.z}, -1.0f, 0.25f},
        {"surface, none", falloff(0), surface, 1.0f, 0.25f},
        {"surface, linear", falloff(1), surface, 0.0f, 0.25f},
        {"surface, smooth", falloff(2), surface, 0.0f, 0.25f},
        {"zero extent, on its plane",
         [](CurlNoiseFieldComponent& c) {
             // A flat box holds the particles exactly on its plane. x must not be divided by its
             // zero extent; the weight comes from y, at 2.5 / 5 halfway out.
             c.halfExtents = {0.0f, 5.0f, 5.0f};
         },
         {kCentre.x, kCentre.y + 2.5f, kCentre.z},
         0.5f * 0.5f * (3.0f - 2.0f * 0.5f),
         0.25f},
        {"zero extent, off its plane",
         [](CurlNoiseFieldComponent& c) {
             // Being 0.01 off the plane is already outside.
             c.halfExtents = {0.0f, 5.0f, 5.0f};
         },
         {kCentre.x + 0.01f, kCentre.y, kCentre.z},
         -1.0f,
         0.25f},
        {"negative extent",
         [](CurlNoiseFieldComponent& c) {
             // A negative extent encloses nothing, not even its own centre.
             c.halfExtents = {-1.0f, 5.0f, 5.0f};
         },
         kCentre, -1.0f, 0.25f},
        {"no transform", none, kCentre, -1.0f, 0.0f, false},
        {"stopped emitter", none, kCentre, -1.0f, 0.25f, true, false},
        {"particles not affected", [](CurlNoiseFieldComponent& c) { c.affectParticles = false; }, kCentre, -1.0f,
         0.25f},
        {"octaves 1000 push as 16 do", [](CurlNoiseFieldComponent& c) { c.octaves = 1000; }, kCentre, 1.0f, 0.25f, true,
         true, 16},
        {"no octaves", [](CurlNoiseFieldComponent& c) { c.octaves = 0; }, kCentre, 0.0f, 0.25f},
        {"infinite amplitude", [](CurlNoiseFieldComponent& c) { c.amplitude = kInf; }, kCentre, -1.0f, 0.0f},
        {"NaN extent", [](CurlNoiseFieldComponent& c) { c.halfExtents.y = std::nanf(""); }, kCentre, -1.0f, 0.0f},
        {"infinite time scale", [](CurlNoiseFieldComponent& c) { c.timeScale = -kInf; }, kCentre, -1.0f, 0.0f},
        {"huge persistence", [](CurlNoiseFieldComponent& c) { c.persistence = 1e30f; }, kCentre, -1.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.field, c.at, c.transform, c.playing);
        // A copy from before the update: ExpectedPush adds the drift itself and would count it
        // twice if given the component afterwards.
        const CurlNoiseFieldComponent before = *scene.world.GetComponent<CurlNoiseFieldComponent>(scene.field);
        Simulation::CurlNoiseSystem system;
        system.SetWorld(&scene.world);
        system.Update(kDt);
        EXPECT_EQ(scene.NoiseTime(), before.noiseTime + c.drift);
        const Vector3 velocity = scene.Particle(0).velocity;
        Vector3 expected = kVelocity;
        // A weight of 0 still goes through the computation and adds a zero push; a negative one
        // skips it and expects the velocity untouched.
        if (c.weight >= 0.0f) {
            expected += ExpectedPush(before, c.at, c.weight, c.octaves);
        }
        EXPECT_EQ(velocity.x, expected.x);
        EXPECT_EQ(velocity.y, expected.y);
        EXPECT_EQ(velocity.z, expected.z);
        EXPECT_EQ(scene.Particle(1).velocity.x, kVelocity.x) << "a dead record is left alone";
    }
}

TEST(CurlNoiseSystem, APushMovesTheParticleAndNothingRunsWithoutAWorld)
{
    Scene scene([](CurlNoiseFieldComponent&) {}, kCentre, true, true);
    Simulation::CurlNoiseSystem system;
    // No world has been set yet, so this update must return without touching the field's time.
    system.Update(kDt);
    EXPECT_EQ(scene.NoiseTime(), 1.0f);
    system.SetWorld(&scene.world);
    system.Update(kDt);
    const Vector3 moved = scene.Particle(0).velocity - kVelocity;
    // The table would also pass if the noise were zero everywhere, as both sides would agree; this
    // asks for a push that can be measured.
    EXPECT_GT(std::fabs(moved.x) + std::fabs(moved.y) + std::fabs(moved.z), 1e-3f);
    system.Shutdown();
    system.Update(kDt);
    // One step of 0.25 above the starting 1.0: of the three updates, just the one between SetWorld
    // and Shutdown had an effect.
    EXPECT_EQ(scene.NoiseTime(), 1.25f);
}

} // namespace
