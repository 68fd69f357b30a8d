// One frame of a 256 x 256 interactive pool with one moving interactor (the step, then the mesh written into the
// entity's mesh), beside a floor: a plain loop doing the same wave step over a float array and writing the same
// vertices and indices into lists it reuses, checked to give the same vertices. Then the 3D water surface's
// animation of the default 51 x 51 grid beside a plain loop evaluating the same wave function.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Simulation/InteractiveWaterSystem.h"
#include "Simulation/Water3DSurface.h"

namespace {

using namespace Orvek;
using Effects::InteractiveWaterComponent;
using Simulation::InteractiveWaterSystem;

constexpr float kDt = 1.0f / 60.0f;
// Points per side, not cells: 65,536 vertices over 255 x 255 cells.
constexpr uint32_t kSide = 256;

/// A 256 x 256 pool with a body moving through it in a circle.
struct PoolScene {
    ECS::World world;
    ECS::Entity pool = 0;
    ECS::Entity body = 0;
    InteractiveWaterSystem system;
    float angle = 0.0f;

    PoolScene()
    {
        pool = world.CreateEntity();
        world.AddComponent(pool, ECS::TransformComponent{});
        InteractiveWaterComponent water;
        water.gridResolution = static_cast<int32_t>(kSide);
        world.AddComponent(pool, water);
        body = world.CreateEntity();
        world.AddComponent(body, ECS::TransformComponent{});
        world.AddComponent(body, Effects::WaterInteractorComponent{});
        world.AddComponent(body, ECS::RigidbodyComponent{});
        world.AddComponent(pool, ECS::MeshComponent{});
    }

    /// Moves the body one step along its circle, just under the surface and sinking.
    void MoveBody()
    {
        // At 0.05 radians a frame a full turn takes about 126 frames. The velocity is set
        // directly, not derived from the positions: it points along the circle's tangent with
        // length 3, plus 1 downwards.
        angle += 0.05f;
        world.GetComponent<ECS::TransformComponent>(body)->position = {6.0f * std::cos(angle), -0.2f,
                                                                       6.0f * std::sin(angle)};
        world.GetComponent<ECS::RigidbodyComponent>(body)->velocity = {-3.0f * std::sin(angle), -1.0f,
                                                                       3.0f * std::cos(angle)};
    }

    // The mesh is written after the update, so it shows the heights of this step.
    void Frame()
    {
        MoveBody();
        system.Update(&world, kDt);
        InteractiveWaterSystem::WriteMesh(*world.GetComponent<InteractiveWaterComponent>(pool),
                                          *world.GetComponent<ECS::MeshComponent>(pool));
    }
};

/// The floor: the same step over plain arrays and the same vertices and indices into reused lists.
struct PlainPool {
    std::vector<float> heights;
    std::vector<float> velocities;
    std::vector<ECS::Vertex> vertices;
    std::vector<uint32_t> indices;
    InteractiveWaterComponent settings; ///< the defaults the pool runs with

    // Starts from the pool's current heights and velocities, which must hold kSide x kSide values,
    // as Step and Write do not check. The settings are copied whole, and the lists that come with
    // them are emptied so that the two members above are the only wave state.
    explicit PlainPool(const InteractiveWaterComponent& pool) : heights(pool.heights), velocities(pool.velocities)
    {
        settings = pool;
        settings.heights.clear();
        settings.previousHeights.clear();
        settings.velocities.clear();
    }

    void Step(float dt)
    {
        const uint32_t n = kSide;
        float* h = heights.data();
        float* v = velocities.data();
        const float step = settings.waveSpeed * dt;
        // The border points are skipped: they lack a neighbour on at least one side, and their
        // heights stay as they were.
        for (uint32_t row = 1; row + 1 < n; ++row) {
            for (uint32_t col = 1; col + 1 < n; ++col) {
                const size_t i = col + static_cast<size_t>(n) * row;
                // The update is in place, so the left neighbour and the one in the previous row
                // already have this step's heights, while the other two still have the last
                // step's. The walking order is therefore part of the result, and changing it would
                // break the byte comparison in BM_PlainPoolFloor.
                const float mean = (h[i - 1] + h[i + 1] + h[i - n] + h[i + n]) * 0.25f;
                // The pull towards the neighbours' mean is added to the velocity, then the sum is
                // damped. With h = 0, mean = 0.4, v = 0, tension 0.5 and damping 0.9 the new v is
                // 0.18.
                v[i] = ((mean - h[i]) * settings.tension + v[i]) * settings.damping;
                h[i] += step * v[i];
            }
        }
    }

    void Write(float simulationTime)
    {
        const uint32_t n = kSide;
        // A side has n - 1 gaps, so a grid of size 25.5 would have c = 0.1 and run from -12.75 to
        // 12.75.
        const float c = settings.gridSize / static_cast<float>(n - 1);
        const float half = settings.gridSize * 0.5f;
        const float inverse = 1.0f / static_cast<float>(n - 1);
        const float scroll = simulationTime * settings.uvScrollSpeed;
        const float edgeCells = settings.edgeFoamWidth / c;
        vertices.resize(static_cast<size_t>(n) * n);
        const float* h = heights.data();
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t i = 0; i < n; ++i) {
                const size_t k = i + static_cast<size_t>(n) * j;
                const float y = h[k];
                ECS::Vertex& out = vertices[k];
                out.position = {static_cast<float>(i) * c - half, y, static_cast<float>(j) * c - half};
                // Central differences over a span of 2c. At the rim the point's own height stands
                // in for the missing neighbour. Level water gives (0, 2c, 0), which becomes (0, 1,
                // 0).
                const Math::Vector3 normal{(i > 0 ? h[k - 1] : y) - (i + 1 < n ? h[k + 1] : y), 2.0f * c,
                                           (j > 0 ? h[k - n] : y) - (j + 1 < n ? h[k + n] : y)};
                const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
                // Multiplying by the reciprocal can round differently from dividing, so the form
                // matters for a byte-equal result. A length near zero gives a zero normal instead
                // of a division by zero.
                out.normal = length > 1.1920929e-7f ? normal * (1.0f / length) : Math::Vector3{};
                out.uv = {static_cast<float>(i) * inverse * settings.uvTiling + scroll * settings.uvScrollDirection.x,
                          static_cast<float>(j) * inverse * settings.uvTiling + scroll * settings.uvScrollDirection.y};
                // The sign is dropped, so crests and troughs are coloured alike.
                const float e = std::fabs(y - settings.baseHeight);
                const Math::Vector3 base = Math::Lerp(settings.shallowColor, settings.deepColor,
                                                      std::clamp(e / settings.depthColorThreshold, 0.0f, 1.0f));
                // Foam starts at the threshold and is full at twice that: with a threshold of 0.5,
                // e = 0.75 gives 0.5.
                float foam = e > settings.foamThreshold
                                 ? std::clamp((e - settings.foamThreshold) / settings.foamThreshold, 0.0f, 1.0f)
                                 : 0.0f;
                // Cells to the nearest rim: i = 3, j = 200 gives min(3, 252, 200, 55) = 3, and
                // with edgeCells = 4 a rim foam of 0.25. The stronger of the two foams wins.
                const auto border = static_cast<float>(std::min({i, n - 1 - i, j, n - 1 - j}));
                foam = std::max(foam, std::clamp(1.0f - border / edgeCells, 0.0f, 1.0f));
                const Math::Vector3 colour = Math::Lerp(base, settings.foamColor, foam);
                out.color = {colour.x, colour.y, colour.z, settings.opacity};
                out.tangent = {1.0f, 0.0f, 0.0f, 1.0f};
            }
        }
        // Six indices for each cell, 390,150 in all. They come out the same on every call and are
        // still rewritten, as that is part of the work being compared.
        indices.resize(static_cast<size_t>(n - 1) * (n - 1) * 6);
        uint32_t* index = indices.data();
        for (uint32_t r = 0; r + 1 < n; ++r) {
            for (uint32_t k = 0; k + 1 < n; ++k) {
                // The cell at row 0, column 0 becomes 0, 256, 1 and 1, 256, 257: two triangles
                // that share a diagonal and have the same winding.
                const uint32_t b = r * n + k;
                index[0] = b;
                index[1] = b + n;
                index[2] = b + 1;
                index[3] = b + 1;
                index[4] = b + n;
                index[5] = b + n + 1;
                index += 6;
            }
        }
    }
};

/// A pool rippled for a while by its body, so both paths start from moving water.
PoolScene& RippledPool()
{
    // Built on the first call and not deleted, so the pool lives until the process ends. Both pool
    // rows use it, and frames run by the first leave the water further on for the second.
    static PoolScene* scene = [] {
        auto* made = new PoolScene();
        for (int frame = 0; frame < 120; ++frame) {
            made->Frame();
        }
        return made;
    }();
    return *scene;
}

void BM_InteractivePoolFrame(benchmark::State& state)
{
    PoolScene& scene = RippledPool();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.world.GetComponent<ECS::MeshComponent>(scene.pool)->vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_InteractivePoolFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainPoolFloor(benchmark::State& state)
{
    PoolScene& scene = RippledPool();
    const InteractiveWaterComponent& water = *scene.world.GetComponent<InteractiveWaterComponent>(scene.pool);
    PlainPool plain(water);
    // The floor writes what the system writes: the same step from the same state gives the same vertices.
    {
        // The check steps a copy, so the shared pool is unchanged.
        InteractiveWaterComponent copy = water;
        InteractiveWaterSystem::StepWaves(copy, kDt);
        plain.Step(kDt);
        plain.Write(copy.simulationTime);
        const ECS::MeshComponent mesh = InteractiveWaterSystem::BuildMesh(copy);
        // The sizes are compared first, as memcmp could otherwise read past the shorter list. The
        // byte comparison is stricter than ==: even 0 and -0 count as different, so Step and Write
        // have to keep to the system's float arithmetic.
        if (mesh.vertices.size() != plain.vertices.size() || mesh.indices != plain.indices ||
            std::memcmp(mesh.vertices.data(), plain.vertices.data(), mesh.vertices.size() * sizeof(ECS::Vertex)) != 0) {
            state.SkipWithError("the floor's vertices differ from the system's");
            return;
        }
    }
    float time = water.simulationTime;
    for (auto _ : state) {
        plain.Step(kDt);
        time += kDt;
        plain.Write(time);
        benchmark::DoNotOptimize(plain.vertices.data());
        benchmark::DoNotOptimize(plain.indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainPoolFloor)->Unit(benchmark::kMicrosecond);

void BM_Water3DAnimate(benchmark::State& state)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    Simulation::Water3DSurface surface;
    surface.SetParams(ECS::Water3DComponent{});
    // This function adds no MeshComponent itself, so BuildMesh has to run before the loop reads
    // one.
    surface.BuildMesh(&world, entity);
    for (auto _ : state) {
        surface.AdvanceTime(kDt);
        surface.Animate(&world, entity);
        benchmark::DoNotOptimize(world.GetComponent<ECS::MeshComponent>(entity)->vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * 51 * 51);
}
BENCHMARK(BM_Water3DAnimate)->Unit(benchmark::kMicrosecond);

/// The floor: the same wave function, five times per point, into a reused vertex list.
void BM_WaveFunctionFloor(benchmark::State& state)
{
    const ECS::Water3DComponent s;
    std::vector<ECS::Vertex> vertices(51 * 51);
    float t = 0.0f;
    // t is captured by reference, so a call sees the time the loop has reached. The three sines
    // sum to at most 1 + 1 + 0.5 = 2.5, and dividing by 2.5 keeps the height within waveHeight.
    // This row does not compare its result with the surface, so a change to the surface's wave has
    // to be repeated here by hand.
    const auto wave = [&s, &t](float x, float z) {
        const float f = s.waveFrequency;
        return (std::sin((f * z * 0.7f + t * 1.3f) * s.waveDirection.y) + std::sin((f * x + t) * s.waveDirection.x) +
                0.5f * std::sin((x + z) * f * 0.5f + t * 0.8f)) *
               s.waveHeight / 2.5f;
    };
    for (auto _ : state) {
        t += kDt * s.waveSpeed;
        const float step = 0.1f * s.tileSize;
        // 51 points per side, 2 units apart and centred: i = 0 is z = -50, i = 25 is 0, i = 50 is
        // 50.
        for (uint32_t i = 0; i <= 50; ++i) {
            const float z = -50.0f + 2.0f * static_cast<float>(i);
            for (uint32_t j = 0; j <= 50; ++j) {
                const float x = -50.0f + 2.0f * static_cast<float>(j);
                ECS::Vertex& v = vertices[i * 51 + j];
                v.position = {x, wave(x, z), z};
                // Four samples around the point give the slope. The y part is 2 * step, so the
                // length is above zero whenever tileSize is not zero.
                const Math::Vector3 n{wave(x - step, z) - wave(x + step, z), 2.0f * step,
                                      wave(x, z - step) - wave(x, z + step)};
                v.normal = n * (1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
                v.uv = {static_cast<float>(j) / 50.0f, static_cast<float>(i) / 50.0f};
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * 51 * 51);
}
BENCHMARK(BM_WaveFunctionFloor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
