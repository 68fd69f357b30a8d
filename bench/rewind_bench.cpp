// Cost of a scene-rewind keyframe and delta snapshot of 10,000 moving entities through the record-and-rewind
// system, beside a plain loop that captures and delta-tests the same transforms held in a std::vector.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/RecordRewindSystem.h"

namespace {

using namespace Orvek;

constexpr int kEntities = 10000;
constexpr float kInterval = 1.0f / 15.0f;
constexpr float kStepX = 0.01f; // beyond the delta threshold, so every entity is in every delta

/// Frames that are written per entity, as the system writes them.
struct PlainFrame {
    Math::Vector3 position;
    Math::Quaternion rotation;
    Math::Vector3 scale;
    bool visible = true;
};

struct PlainSnapshot {
    bool isKeyframe = false;
    std::vector<PlainFrame> frames;
};

// Both keep the same small ring: the measure is the capture, not the memory a long recording holds.
ECS::SceneRewindComponent Settings()
{
    ECS::SceneRewindComponent settings;
    settings.maxDuration = 0.2f;
    settings.recordInterval = kInterval;
    settings.keyframeInterval = 1; // keyframe, delta, keyframe, ...
    settings.channels = 1;
    return settings;
}

void BM_SceneSnapshotKeyframeAndDelta(benchmark::State& state)
{
    ECS::World world;
    const ECS::Entity owner = world.CreateEntity();
    world.AddComponent(owner, Settings());
    for (int i = 0; i < kEntities; ++i) {
        const ECS::Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {static_cast<float>(i), 0.0f, 0.0f};
        world.AddComponent(entity, transform);
    }
    Gameplay::RecordRewindSystem rewind;
    rewind.SetWorld(&world);
    auto* pool = world.FindPool<ECS::TransformComponent>();
    std::size_t stored = 0;
    for (auto _ : state) {
        for (int snapshot = 0; snapshot < 2; ++snapshot) {
            for (ECS::TransformComponent& transform : pool->GetComponents()) {
                transform.position.x += kStepX;
            }
            rewind.Update(kInterval);
        }
        const auto* scene = world.GetComponent<ECS::SceneRewindComponent>(owner);
        stored = scene->snapshots[(scene->snapshotHead + scene->snapshotCapacity - 1) % scene->snapshotCapacity]
                     .frames.size();
    }
    state.counters["entities"] = kEntities;
    state.counters["delta frames"] = static_cast<double>(stored);
}

bool Unchanged(const PlainFrame& now, const PlainFrame& before)
{
    const auto distance = [](const Math::Vector3& a, const Math::Vector3& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
    };
    const Math::Quaternion& a = now.rotation;
    const Math::Quaternion& b = before.rotation;
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return distance(now.position, before.position) <= 1.0000001e-6f && std::fabs(dot) >= 0.999f &&
           distance(now.scale, before.scale) <= 9.999999e-9f && now.visible == before.visible;
}

// The floor: the same capture and delta test over a std::vector of the transforms, with a fresh frame list per
// snapshot kept in a ring of the same size.
void BM_PlainCaptureLoop(benchmark::State& state)
{
    std::vector<ECS::TransformComponent> transforms(kEntities);
    for (int i = 0; i < kEntities; ++i) {
        transforms[i].position = {static_cast<float>(i), 0.0f, 0.0f};
    }
    std::vector<PlainFrame> last(kEntities);
    const uint32_t capacity = Gameplay::RecordRewindSystem::RequiredCapacity(0.2f, kInterval, 10000);
    std::vector<PlainSnapshot> ring(capacity);
    uint32_t head = 0;
    bool keyframe = true;
    std::size_t stored = 0;
    for (auto _ : state) {
        for (int snapshot = 0; snapshot < 2; ++snapshot) {
            for (ECS::TransformComponent& transform : transforms) {
                transform.position.x += kStepX;
            }
            PlainSnapshot taken;
            taken.isKeyframe = keyframe;
            taken.frames.reserve(kEntities);
            for (int i = 0; i < kEntities; ++i) {
                const PlainFrame frame{transforms[i].position, transforms[i].rotation, transforms[i].scale,
                                       transforms[i].visible};
                if (keyframe || !Unchanged(frame, last[i])) {
                    taken.frames.push_back(frame);
                }
                last[i] = frame;
            }
            stored = taken.frames.size();
            ring[head] = std::move(taken);
            head = (head + 1) % capacity;
            keyframe = !keyframe;
        }
        benchmark::DoNotOptimize(ring.data());
    }
    state.counters["entities"] = kEntities;
    state.counters["delta frames"] = static_cast<double>(stored);
}

BENCHMARK(BM_SceneSnapshotKeyframeAndDelta)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PlainCaptureLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
