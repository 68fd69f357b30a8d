// The render system's per-frame gathering of clustered light records from the World's light entities and
// their upload into the frame's lights buffer (host-visible, coherent, persistently mapped: a plain store),
// beside a floor that builds the same 48-byte records from arrays of the same values and copies them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/ComputeLightingRecords.h"
#include "ECS/World.h"

namespace {

using namespace Orvek;

struct LightValues {
    Math::Vector3 position;
    Math::Quaternion rotation;
    ECS::LightComponent light;
};

std::vector<LightValues> MakeValues(int count)
{
    std::vector<LightValues> values(count);
    for (int i = 0; i < count; ++i) {
        LightValues& v = values[i];
        v.position = {static_cast<float>(i % 32), 1.0f, static_cast<float>(i / 32)};
        const float angle = 0.01f * static_cast<float>(i);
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
    std::vector<Renderer::ClusterLight> records;
    std::vector<unsigned char> mapped(Renderer::ClusteredLightingSystem::kLightsBytes);
    for (auto _ : state) {
        ECS::BuildClusterLights(world, records);
        std::memcpy(mapped.data(), records.data(), records.size() * sizeof(Renderer::ClusterLight));
        benchmark::DoNotOptimize(mapped.data());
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
        records.clear();
        for (const LightValues& v : values) {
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

BENCHMARK(ClusterLightRecords)->Arg(64)->Arg(1024);
BENCHMARK(ClusterLightRecordsFloor)->Arg(64)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
