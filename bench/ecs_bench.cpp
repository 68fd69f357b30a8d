// Entity-component world at a million entities, each figure beside a plain-array floor over the same data:
// a std::vector of {TransformComponent, MeshComponent} rows walked once.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/EntityView.h"
#include "ECS/World.h"

namespace {

using namespace Orvek::ECS;

constexpr int64_t kEntities = 1'000'000;

struct Row {
    TransformComponent transform;
    MeshComponent mesh;
};

TransformComponent MakeTransform(int64_t i)
{
    TransformComponent transform;
    transform.position.x = static_cast<float>(i % 97);
    return transform;
}

MeshComponent MakeMesh(int64_t i)
{
    MeshComponent mesh;
    mesh.boundsMin.x = static_cast<float>(i % 13);
    return mesh;
}

void Populate(World& world, std::vector<Entity>* outEntities)
{
    for (int64_t i = 0; i < kEntities; ++i) {
        const Entity entity = world.CreateEntity();
        world.AddComponent(entity, MakeTransform(i));
        world.AddComponent(entity, MakeMesh(i));
        if (outEntities != nullptr) {
            outEntities->push_back(entity);
        }
    }
}

/// One populated world and its floor, built once and shared by the read-only benchmarks.
struct SharedData {
    World world;
    std::vector<Entity> entities;
    std::vector<Row> rows;
    std::vector<Entity> randomEntities;
    std::vector<uint32_t> randomRows;

    SharedData()
    {
        entities.reserve(kEntities);
        Populate(world, &entities);
        rows.reserve(kEntities);
        for (int64_t i = 0; i < kEntities; ++i) {
            rows.push_back(Row{MakeTransform(i), MakeMesh(i)});
        }
        std::mt19937 random(12345);
        std::uniform_int_distribution<uint32_t> pick(0, kEntities - 1);
        for (int64_t i = 0; i < kEntities; ++i) {
            const uint32_t row = pick(random);
            randomRows.push_back(row);
            randomEntities.push_back(entities[row]);
        }
    }
};

SharedData& Shared()
{
    static SharedData* data = new SharedData();
    return *data;
}

void SetPerEntity(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kEntities); }

// Creation: a new entity with a transform and a mesh.
void BM_Create_World(benchmark::State& state)
{
    for (auto _ : state) {
        auto world = std::make_unique<World>();
        Populate(*world, nullptr);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    SetPerEntity(state);
}

void BM_Create_WorldLockHeld(benchmark::State& state)
{
    for (auto _ : state) {
        auto world = std::make_unique<World>();
        {
            std::lock_guard lock(world->GetMutex());
            Populate(*world, nullptr);
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    SetPerEntity(state);
}

void BM_Create_Floor(benchmark::State& state)
{
    for (auto _ : state) {
        auto rows = std::make_unique<std::vector<Row>>();
        for (int64_t i = 0; i < kEntities; ++i) {
            rows->push_back(Row{MakeTransform(i), MakeMesh(i)});
        }
        benchmark::DoNotOptimize(rows->data());
        state.PauseTiming();
        rows.reset();
        state.ResumeTiming();
    }
    SetPerEntity(state);
}

// Iteration: sum one field of each of the two components.
void BM_View_World(benchmark::State& state)
{
    SharedData& data = Shared();
    for (auto _ : state) {
        float sum = 0.0f;
        EntityView<TransformComponent, MeshComponent> view(data.world);
        for (const Entity entity : view) {
            sum += view.Get<TransformComponent>(entity)->position.x + view.Get<MeshComponent>(entity)->boundsMin.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetPerEntity(state);
}

void BM_View_Floor(benchmark::State& state)
{
    SharedData& data = Shared();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Row& row : data.rows) {
            sum += row.transform.position.x + row.mesh.boundsMin.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetPerEntity(state);
}

// Random lookups of one component through the locked per-entity operation.
void BM_RandomGet_World(benchmark::State& state)
{
    SharedData& data = Shared();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Entity entity : data.randomEntities) {
            sum += data.world.GetComponent<TransformComponent>(entity)->position.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetPerEntity(state);
}

// The same lookups by a caller that holds the World's mutex for the whole batch.
void BM_RandomGet_WorldLockHeld(benchmark::State& state)
{
    SharedData& data = Shared();
    for (auto _ : state) {
        float sum = 0.0f;
        {
            std::lock_guard lock(data.world.GetMutex());
            for (const Entity entity : data.randomEntities) {
                sum += data.world.GetComponent<TransformComponent>(entity)->position.x;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    SetPerEntity(state);
}

void BM_RandomGet_Floor(benchmark::State& state)
{
    SharedData& data = Shared();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const uint32_t row : data.randomRows) {
            sum += data.rows[row].transform.position.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetPerEntity(state);
}

/// Queues every entity for destruction, then one update removes them all; holdLock makes the requests inside
/// one hold of the World's mutex, which shows the lock's own share.
void DestroyAll(benchmark::State& state, bool holdLock)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        std::vector<Entity> entities;
        entities.reserve(kEntities);
        Populate(*world, &entities);
        state.ResumeTiming();
        {
            std::unique_lock lock(world->GetMutex(), std::defer_lock);
            if (holdLock) {
                lock.lock();
            }
            for (const Entity entity : entities) {
                world->DestroyEntity(entity);
            }
        }
        world->Update(0.0f);
        benchmark::DoNotOptimize(world->GetAllEntities().size());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    SetPerEntity(state);
}

void BM_Destroy_World(benchmark::State& state) { DestroyAll(state, false); }
void BM_Destroy_WorldLockHeld(benchmark::State& state) { DestroyAll(state, true); }

void BM_Destroy_Floor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto rows = std::make_unique<std::vector<Row>>();
        rows->reserve(kEntities);
        for (int64_t i = 0; i < kEntities; ++i) {
            rows->push_back(Row{MakeTransform(i), MakeMesh(i)});
        }
        state.ResumeTiming();
        while (!rows->empty()) { // removal one by one, from the end
            rows->pop_back();
        }
        benchmark::DoNotOptimize(rows->data());
    }
    SetPerEntity(state);
}

} // namespace

BENCHMARK(BM_Create_World)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Create_WorldLockHeld)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Create_Floor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_View_World)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomGet_World)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomGet_WorldLockHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomGet_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Destroy_World)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Destroy_WorldLockHeld)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Destroy_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // First touches of fresh pages cost far more than the work measured here on a sandboxed machine, and
    // hit the world and the floor alike. Keep freed memory in the heap and touch it once up front, so every
    // figure measures the data structures, not the page faults.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 2147483647);
    {
        World warmWorld;
        Populate(warmWorld, nullptr);
        std::vector<Row> warmRows;
        for (int64_t i = 0; i < kEntities; ++i) {
            warmRows.push_back(Row{MakeTransform(i), MakeMesh(i)});
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
