// One frame's probe work of the main pass: the reflection probe chosen at the camera among N probe entities
// of a World, and the irradiance of the nearest of N irradiance probes, with the camera moving along a line.
// The floor does the same selection and sum over plain arrays of the same values.
//
// The render system's per-frame gathering of clustered light records from the World's light entities and
// their upload into the frame's lights buffer (host-visible, coherent, persistently mapped: a plain store),
// beside a floor that builds the same 48-byte records from arrays of the same values and copies them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/ComputeLightingRecords.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"
#include "Renderer/ReflectionProbeSystem.h"

namespace {

using namespace Orvek;
using Math::Vector3;

// Index i stands for the same probe in both arrays and in irradiance.probes, so the three must be
// filled together. The World benchmark and its floor both take their values from here, which keeps
// the two timings comparable.
struct ProbeScene {
    std::vector<Vector3> positions;
    std::vector<ECS::ReflectionProbeComponent> probes;
    Renderer::SHProbeSet irradiance;
};

// Builds the same scene for a given count every time. Probes stand 3 apart in x while their boxes
// are 8 wide, so neighbours overlap and selection has real ties to settle: a camera at x = 6 is
// inside the x extent of probes 1, 2 and 3. The z offsets cycle through -3 to 3, and every box
// still contains the camera's fixed z of 0.25.
ProbeScene MakeScene(int count)
{
    ProbeScene scene;
    for (int i = 0; i < count; ++i) {
        const Vector3 position{static_cast<float>(i) * 3.0f, 0.0f, static_cast<float>(i % 7) - 3.0f};
        ECS::ReflectionProbeComponent probe;
        probe.boxMin = {-4.0f, -3.0f, -5.0f};
        probe.boxMax = {4.0f, 3.0f, 5.0f};
        // Three probes in a row get priorities 0, 1 and 2, so overlapping boxes usually differ in
        // priority and not only in weight.
        probe.priority = i % 3;
        // Probes 0, 11, 22 and so on are inactive, which exercises the skip in the selection.
        probe.isActive = i % 11 != 0;
        scene.positions.push_back(position);
        scene.probes.push_back(probe);
        Renderer::SHProbe sh;
        sh.position = position;
        for (int k = 0; k < 9; ++k) {
            sh.red[k] = 0.1f * static_cast<float>(k);
            sh.green[k] = 0.05f * static_cast<float>(k);
            sh.blue[k] = 0.2f;
        }
        sh.valid = true;
        scene.irradiance.probes.push_back(sh);
    }
    return scene;
}

// Moves 0.37 per frame and wraps at the length of the probe row. With 16 probes the row is 48
// long: frame 129 is at about 47.73 and frame 130, at 48.1, wraps to about 0.1.
Vector3 CameraAt(int frame, int count)
{
    return {std::fmod(static_cast<float>(frame) * 0.37f, static_cast<float>(count) * 3.0f), 0.5f, 0.25f};
}

void ProbeSelection(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const ProbeScene scene = MakeScene(count);
    // The World is filled before the timed loop, so creating entities and components is not
    // measured.
    ECS::World world;
    for (int i = 0; i < count; ++i) {
        const ECS::Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = scene.positions[static_cast<size_t>(i)];
        world.AddComponent(entity, transform);
        world.AddComponent(entity, scene.probes[static_cast<size_t>(i)]);
    }
    Renderer::ReflectionProbeSystem probes;
    ECS::SceneGather gather;
    int frame = 0;
    for (auto _ : state) {
        const Vector3 camera = CameraAt(frame++, count);
        // Gathering is repeated in every iteration because it is part of the frame's cost. It has
        // to come before the selection, which reads the gathered probe list.
        gather.Gather(world, false);
        const Renderer::ReflectionProbeResult chosen = probes.FindProbeForEntity(gather.ReflectionProbes(), camera);
        const Vector3 ambient = Renderer::ReflectionProbeSystem::EvaluateSH(scene.irradiance, camera, {0, 1, 0});
        benchmark::DoNotOptimize(chosen);
        benchmark::DoNotOptimize(ambient);
    }
    // Items are probes, not frames, so the rates for different counts can be read as cost per
    // probe.
    state.SetItemsProcessed(state.iterations() * count);
}

/// The same choice over plain arrays: no World, no storage lookups.
float PlainSelection(const ProbeScene& scene, const Vector3& p)
{
    // Starting below the scene's lowest priority, 0, lets the first containing probe win even when
    // its weight is 0, as it is exactly on a box face.
    int32_t bestPriority = -1;
    float bestWeight = 0.0f;
    float chosen = 0.0f;
    for (size_t i = 0; i < scene.probes.size(); ++i) {
        const ECS::ReflectionProbeComponent& probe = scene.probes[i];
        if (!probe.isActive) {
            continue;
        }
        const Vector3 low = scene.positions[i] + probe.boxMin;
        const Vector3 high = scene.positions[i] + probe.boxMax;
        // The bounds are inclusive. Writing the test as a negated "inside" also rejects a NaN
        // coordinate, since every comparison with NaN is false.
        if (!(p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && p.z >= low.z && p.z <= high.z)) {
            continue;
        }
        // Distance to the nearest face, never negative here because the point is inside. For probe
        // 2 at (6, 0, -1) and a camera at (7, 0.5, 0.25), the smallest gaps are 3 in x, 2.5 in y
        // and 3.75 in z, so d is 2.5.
        const float d = std::fmin(std::fmin(std::fmin(p.x - low.x, high.x - p.x), std::fmin(p.y - low.y, high.y - p.y)),
                                  std::fmin(p.z - low.z, high.z - p.z));
        // The weight rises from 0 at the face to 1 at blendDistance inside it, and stays 1 further
        // in.
        const float weight = std::fmin(std::fmax(d / probe.blendDistance, 0.0f), 1.0f);
        // Priority decides first, whatever the weights are. Weight only separates equal
        // priorities, and on a full tie the earlier probe stays.
        if (probe.priority > bestPriority || (probe.priority == bestPriority && weight > bestWeight)) {
            bestPriority = probe.priority;
            bestWeight = weight;
            chosen = weight * probe.intensity;
        }
    }
    return chosen;
}

// Finds the nearest probe by a linear scan, then evaluates its red channel only, for a normal
// pointing straight up.
float PlainIrradiance(const ProbeScene& scene, const Vector3& p)
{
    const Renderer::SHProbe* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const Renderer::SHProbe& probe : scene.irradiance.probes) {
        const Vector3 d = probe.position - p;
        // The squared distance orders the probes just as the distance would, without a square
        // root.
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (distance < best) {
            best = distance;
            nearest = &probe;
        }
    }
    if (nearest == nullptr) {
        return 0.0f;
    }
    // Normal (0, 1, 0): basis values 0.2821, 0.4886, 0, 0, 0, 0, -0.3154, 0, -0.5463.
    const auto& c = nearest->red;
    // The factors pi, 2 pi / 3 and pi / 4 are the cosine weights of bands 0, 1 and 2; coefficients
    // whose basis value is 0 are left out. With the scene's red values the sum is about 0.102 -
    // 0.149 - 0.343 = -0.39, so the clamp returns 0.
    return std::fmax(3.1415927f * 0.2821f * c[0] + 2.0943952f * 0.4886f * c[1] - 0.7853982f * 0.3154f * c[6] -
                         0.7853982f * 0.5463f * c[8],
                     0.0f);
}

// Starts at frame 0 and follows the same camera path as ProbeSelection over an equal scene.
void ProbeSelectionFloor(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const ProbeScene scene = MakeScene(count);
    int frame = 0;
    for (auto _ : state) {
        const Vector3 camera = CameraAt(frame++, count);
        benchmark::DoNotOptimize(PlainSelection(scene, camera));
        benchmark::DoNotOptimize(PlainIrradiance(scene, camera));
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Both benchmarks need the same counts, or a result has no floor to stand beside.
BENCHMARK(ProbeSelection)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(ProbeSelectionFloor)->Arg(16)->Arg(256)->Arg(4096);

} // namespace

namespace {

using namespace Orvek;

struct LightValues {
    Math::Vector3 position;
    Math::Quaternion rotation;
    ECS::LightComponent light;
};

// Lays the lights out in rows of 32. Light 70 lands at x = 6, z = 2, with type 1 and range 5.
std::vector<LightValues> MakeValues(int count)
{
    std::vector<LightValues> values(count);
    for (int i = 0; i < count; ++i) {
        LightValues& v = values[i];
        v.position = {static_cast<float>(i % 32), 1.0f, static_cast<float>(i / 32)};
        const float angle = 0.01f * static_cast<float>(i);
        // The squares of sine and cosine sum to 1, so the quaternion has unit length, and the
        // changing angle gives the spot lights different directions.
        v.rotation = {std::sin(angle), 0.0f, 0.0f, std::cos(angle)};
        v.light.type = i % 3 == 0 ? 2 : 1; // every third a spot light
        v.light.range = 5.0f + static_cast<float>(i % 7);
        v.light.intensity = 2.0f;
    }
    return values;
}

void ClusterLightRecords(benchmark::State& state)
{
    const std::vector<LightValues> values = MakeValues(static_cast<int>(state.range(0)));
    ECS::World world;
    for (const LightValues& v : values) {
        const ECS::Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = v.position;
        transform.rotation = v.rotation;
        world.AddComponent(entity, transform);
        world.AddComponent(entity, v.light);
    }
    ECS::SceneGather gather;
    std::vector<Renderer::ClusterLight> records;
    // Ordinary memory stands in for the mapped buffer. The copy below is unchecked, so the largest
    // count must fit: 1024 records of 48 bytes need 49,152 bytes.
    std::vector<unsigned char> mapped(Renderer::ClusteredLightingSystem::kLightsBytes);
    for (auto _ : state) {
        gather.Gather(world, false);
        // Reads the list that Gather has just filled, so the two calls cannot change places.
        ECS::BuildClusterLights(gather.Lights(), records);
        std::memcpy(mapped.data(), records.data(), records.size() * sizeof(Renderer::ClusterLight));
        benchmark::DoNotOptimize(mapped.data());
        // Makes the compiler treat the copied bytes as observed; otherwise it could drop the
        // memcpy, whose result is not read.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ClusterLightRecordsFloor(benchmark::State& state)
{
    const std::vector<LightValues> values = MakeValues(static_cast<int>(state.range(0)));
    std::vector<Renderer::ClusterLight> records;
    std::vector<unsigned char> mapped(Renderer::ClusteredLightingSystem::kLightsBytes);
    for (auto _ : state) {
        // Clearing keeps the capacity, so later iterations build the records without allocating.
        records.clear();
        for (const LightValues& v : values) {
            // The reference is valid only until the next emplace_back. Fields not assigned below
            // keep the record's initial values, which is what lights other than spots rely on for
            // direction and cone.
            Renderer::ClusterLight& record = records.emplace_back();
            record.position[0] = v.position.x;
            record.position[1] = v.position.y;
            record.position[2] = v.position.z;
            record.range = v.light.range;
            record.color[0] = v.light.color.x;
            record.color[1] = v.light.color.y;
            record.color[2] = v.light.color.z;
            record.intensity = v.light.intensity;
            if (v.light.type == 2) {
                // The light's forward axis is local -Z. Light 0 has no rotation and so points
                // along (0, 0, -1).
                const Math::Vector3 d = v.rotation.Rotate({0.0f, 0.0f, -1.0f});
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                record.direction[0] = d.x / length;
                record.direction[1] = d.y / length;
                record.direction[2] = d.z / length;
                record.outerConeAngle = v.light.outerConeAngle;
            }
        }
        std::memcpy(mapped.data(), records.data(), records.size() * sizeof(Renderer::ClusterLight));
        benchmark::DoNotOptimize(mapped.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same counts on both sides, each within the size of the mapped buffer.
BENCHMARK(ClusterLightRecords)->Arg(64)->Arg(1024);
BENCHMARK(ClusterLightRecordsFloor)->Arg(64)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
