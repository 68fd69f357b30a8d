// Cost of one 3D physics step through the back-end (sync from components, step, write-back) beside the bare
// Jolt update of the same bodies.

#include <algorithm>
#include <memory>
#include <thread>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <Jolt/Jolt.h>

#include <Jolt/Core/JobSystemThreadPool.h>
#include <Jolt/Core/TempAllocator.h>
#include <Jolt/Physics/Body/BodyLock.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/JoltBackend.h"

namespace {

using namespace Orvek;

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// CPU time of every thread of the process per iteration, in ms: the workers' share, which the CPU column
/// (main thread only) leaves out.
struct ProcessCpu {
    explicit ProcessCpu(benchmark::State& state) : state(state) {}
    ~ProcessCpu()
    {
        state.counters["all_cpu_ms"] = benchmark::Counter(
            (ProcessCpuSeconds() - start) * 1e3 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
    }
    benchmark::State& state;
    double start = ProcessCpuSeconds();
};

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettleSteps = 30;
constexpr int kPileSide = 20; // boxes per row and column of one layer

/// A World with a ground slab and `count` dynamic unit boxes stacked in layers of 20 x 20, kept awake and
/// stepped a little.
struct Pile {
    explicit Pile(int count)
    {
        backend->SetWorld(&world);
        AddBox({0.0f, -0.5f, 0.0f}, {100.0f, 1.0f, 100.0f}, false);
        for (int i = 0; i < count; ++i) {
            const int layer = i / (kPileSide * kPileSide);
            const int x = i % kPileSide;
            const int z = (i / kPileSide) % kPileSide;
            AddBox({(x - kPileSide / 2) * 1.1f, 0.5f + layer * 1.05f, (z - kPileSide / 2) * 1.1f}, {1, 1, 1}, true);
        }
        backend->Step(kStep);
        KeepAwake();
        for (int i = 1; i < kSettleSteps; ++i) {
            backend->Step(kStep);
        }
    }

    /// A settled pile sleeps and then costs Jolt next to nothing; measure the pile while it is awake.
    void KeepAwake()
    {
        JPH::PhysicsSystem& system = *backend->GetPhysicsSystem();
        JPH::BodyIDVector ids;
        system.GetBodies(ids);
        for (const JPH::BodyID& id : ids) {
            JPH::BodyLockWrite lock(system.GetBodyLockInterface(), id);
            if (lock.Succeeded() && lock.GetBody().IsDynamic()) {
                lock.GetBody().SetAllowSleeping(false);
            }
        }
    }

    void AddBox(const Math::Vector3& position, const Math::Vector3& size, bool dynamic)
    {
        const ECS::Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(e, transform);
        ECS::BoxColliderComponent box;
        box.size = size;
        world.AddComponent(e, box);
        if (dynamic) {
            world.AddComponent(e, ECS::RigidbodyComponent{});
        }
    }

    ECS::World world;
    std::unique_ptr<Physics::JoltBackend> backend = std::make_unique<Physics::JoltBackend>();
};

void BM_BackendStep(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)));
    ProcessCpu cpu(state);
    for (auto _ : state) {
        pile.backend->Step(kStep);
        // The game loop hands the contacts on and clears them after every step; kept, they pile up without end.
        pile.backend->ClearContacts();
    }
    state.counters["bodies"] = static_cast<double>(pile.backend->GetBodyCount());
}

// The floor: Jolt's own update of the same bodies, with a job system of the back-end's size.
void BM_BareJoltUpdate(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)));
    JPH::TempAllocatorImpl allocator(Physics::JoltBackend::kTempAllocatorBytes);
    JPH::JobSystemThreadPool jobs(
        2048, 8, static_cast<int>(Physics::JoltBackend::WorkerThreadCount(std::thread::hardware_concurrency())));
    JPH::PhysicsSystem& system = *pile.backend->GetPhysicsSystem();
    system.SetContactListener(nullptr); // bare: no reports queued either
    ProcessCpu cpu(state);
    for (auto _ : state) {
        system.Update(kStep, 1, &allocator, &jobs);
    }
    state.counters["bodies"] = static_cast<double>(system.GetNumBodies());
}

BENCHMARK(BM_BackendStep)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareJoltUpdate)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
