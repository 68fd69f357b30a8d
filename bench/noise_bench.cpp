// Curl-noise fields over one emitter's particles, beside a floor: a plain loop over the same particle array that
// samples the same flow and adds the same push. Then the time per sample of the common kernels.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/World.h"
#include "Math/Noise.h"
#include "Simulation/CurlNoiseSystem.h"

namespace {

using namespace Orvek;
using ECS::CurlNoiseFieldComponent;
using ECS::Particle;
using ECS::ParticleEmitterComponent;
using Math::Vector3;

// One fixed step for the system and the floor; their velocities are compared exactly, so both must
// use the same value.
constexpr float kDt = 1.0f / 60.0f;

/// Particles spread over the default field's box (half size 5 around the origin), still.
std::vector<Particle> MakeParticles(int64_t count)
{
    std::vector<Particle> particles(static_cast<std::size_t>(count));
    // A fixed start value gives the same particles on each call, so the check and both benchmarks
    // work on equal data. It must not be 0, because the xorshift steps below would then yield 0
    // forever.
    uint32_t state = 2463534242u;
    const auto draw = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The low 24 bits divided by 2^24 give 0 up to just below 1, stretched to -4.5 up to 4.5.
        // A middle value of 0x800000 gives 0.5 and so 0. The range stays inside the half size of
        // 5, so the floor skips no particle.
        return static_cast<float>(state & 0xFFFFFFu) / 16777216.0f * 9.0f - 4.5f;
    };
    for (Particle& particle : particles) {
        // Braces evaluate left to right, which fixes the draws as x, y, z; constructor parentheses
        // would leave the order open.
        particle.position = {draw(), draw(), draw()};
    }
    return particles;
}

/// One field with the default record and one playing emitter holding the particles.
struct FieldScene {
    ECS::World world;
    ECS::Entity field = 0;
    ECS::Entity emitter = 0;

    explicit FieldScene(const std::vector<Particle>& particles)
    {
        field = world.CreateEntity();
        world.AddComponent(field, ECS::TransformComponent{});
        world.AddComponent(field, CurlNoiseFieldComponent{});
        emitter = world.CreateEntity();
        ParticleEmitterComponent component;
        component.isPlaying = true;
        // Copies the particles, so the caller's array keeps its starting state for the floor.
        component.particles = particles;
        // Set by hand to match the array, since the particles are put in directly instead of being
        // emitted.
        component.aliveCount = static_cast<uint32_t>(particles.size());
        world.AddComponent(emitter, component);
    }
};

/// The floor: the same push, computed straight over the array.
void FloorPass(std::vector<Particle>& particles, const CurlNoiseFieldComponent& f, float time)
{
    const Vector3 e = f.halfExtents;
    for (Particle& particle : particles) {
        // Used as the field's local position without a transform, which holds because the scene's
        // field has a default one.
        const Vector3 p = particle.position;
        const Vector3 d{std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)};
        // Written as a negated "inside" test so that a NaN coordinate is skipped too.
        if (!(d.x <= e.x && d.y <= e.y && d.z <= e.z)) {
            continue;
        }
        // l is 1 at the centre and 0 on the nearest face. At (2.5, 0, 0) with half size 5 it is
        // 0.5 and the weight is 0.25 * 2 = 0.5; at 4.5 it is 0.1 and the weight falls to 0.028.
        const float l = 1.0f - std::max({d.x / e.x, d.y / e.y, d.z / e.z});
        const float weight = l * l * (3.0f - 2.0f * l);
        // Time moves the sample point along z, so the flow changes even though the positions stay
        // put.
        const Vector3 flow = Noise::Curl3D(p.x, p.y, p.z + time, f.octaves, f.lacunarity, f.persistence, f.frequency,
                                           static_cast<uint32_t>(f.seed));
        // The order of the factors matters: regrouping them can change the last bit and fail the
        // exact comparison in FloorMatchesSystem.
        particle.velocity += flow * f.amplitude * weight * kDt;
    }
}

/// True when one system update and one floor pass leave the same velocities.
bool FloorMatchesSystem(int64_t count)
{
    const std::vector<Particle> start = MakeParticles(count);
    FieldScene scene(start);
    Simulation::CurlNoiseSystem system;
    system.SetWorld(&scene.world);
    system.Update(kDt);
    const CurlNoiseFieldComponent field;
    std::vector<Particle> floor = start;
    // The time after one step, not before it; the velocities agree only if the system also
    // advances its noise time before sampling.
    FloorPass(floor, field, field.noiseTime + kDt * field.timeScale);
    const auto& pushed = scene.world.GetComponent<ParticleEmitterComponent>(scene.emitter)->particles;
    for (std::size_t i = 0; i < floor.size(); ++i) {
        const Vector3 a = pushed[i].velocity;
        const Vector3 b = floor[i].velocity;
        // Exact, with no tolerance. A NaN on either side also counts as a difference.
        if (a.x != b.x || a.y != b.y || a.z != b.z) {
            return false;
        }
    }
    return true;
}

void BM_CurlNoiseSystemUpdate(benchmark::State& state)
{
    // Runs before timing and on its own scene, so the two times are compared only when both do the
    // same work, and the check's push doesn't carry over.
    if (!FloorMatchesSystem(state.range(0))) {
        state.SkipWithError("the floor's push differs from the system's");
        return;
    }
    FieldScene scene(MakeParticles(state.range(0)));
    Simulation::CurlNoiseSystem system;
    system.SetWorld(&scene.world);
    for (auto _ : state) {
        system.Update(kDt);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CurlNoiseSystemUpdate)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_CurlNoiseFloor(benchmark::State& state)
{
    std::vector<Particle> particles = MakeParticles(state.range(0));
    const CurlNoiseFieldComponent field;
    float time = 0.0f;
    for (auto _ : state) {
        // Grows by one step per pass, so successive passes sample different points of the noise.
        time += kDt * field.timeScale;
        FloorPass(particles, field, time);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CurlNoiseFloor)->Arg(4096)->Unit(benchmark::kMillisecond);

/// One sample per item over a walk of points that crosses many cells.
template <typename Sample>
void RunSamples(benchmark::State& state, const Sample& sample)
{
    // The walk runs x from -40 to about 137, y from 3 to about 96 and z from 0 to about -58. The
    // fractional steps make the points land at varying places within their cells.
    constexpr int kPoints = 1024;
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            const float t = static_cast<float>(i);
            // Consumes each result, or the compiler could remove the sampling altogether.
            benchmark::DoNotOptimize(sample(t * 0.173f - 40.0f, t * 0.091f + 3.0f, t * -0.057f));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Perlin2D(benchmark::State& state)
{
    RunSamples(state, [](float x, float y, float) { return Noise::Perlin2D(x, y, 7); });
}
BENCHMARK(BM_Perlin2D);

void BM_Perlin3D(benchmark::State& state)
{
    RunSamples(state, [](float x, float y, float z) { return Noise::Perlin3D(x, y, z, 7); });
}
BENCHMARK(BM_Perlin3D);

void BM_Simplex3D(benchmark::State& state)
{
    RunSamples(state, [](float x, float y, float z) { return Noise::Simplex3D(x, y, z, 7); });
}
BENCHMARK(BM_Simplex3D);

void BM_Worley2D(benchmark::State& state)
{
    RunSamples(state, [](float x, float y, float) { return Noise::Worley2D(x, y, 7); });
}
BENCHMARK(BM_Worley2D);

void BM_FBM2D_6Octaves(benchmark::State& state)
{
    // One item here is the whole six-octave sum, so its time stands for six layers and not for a
    // single noise lookup.
    RunSamples(state, [](float x, float y, float) { return Noise::FBM2D(x, y, 6, 2.0f, 0.5f, 1.0f, 7); });
}
BENCHMARK(BM_FBM2D_6Octaves);

} // namespace

// Defines main, so this file builds into its own program and can't be linked with another that
// does the same.
BENCHMARK_MAIN();
