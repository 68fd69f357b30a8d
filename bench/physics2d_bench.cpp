// Cost of one 2D physics step through the back-end (sync from components, sub-steps, write-back, contact
// dispatch) beside the bare Box2D steps of the same world.

#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/Box2DBackend.h"

namespace {

using namespace Orvek;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettleSteps = 30;

/// A World with a ground slab and `count` dynamic unit boxes in columns of 20, kept awake and stepped a little.
struct Pile {
    explicit Pile(int count)
    {
        backend.Initialize(&world);
        const int columns = count / 20;
        AddBox(0.0f, -0.5f, columns * 0.7f + 5.0f, 0.5f, true);
        for (int i = 0; i < count; ++i) {
            const int column = i % columns;
            const int row = i / columns;
            AddBox((column - columns / 2) * 1.2f, 0.5f + row * 1.05f, 0.5f, 0.5f, false);
        }
        backend.Step(kStep);
        // A settled pile sleeps and then costs the library next to nothing; measure it while it is awake.
        for (b2Body* body = backend.GetWorldForTools()->GetBodyList(); body != nullptr; body = body->GetNext()) {
            body->SetSleepingAllowed(false);
        }
        for (int i = 1; i < kSettleSteps; ++i) {
            backend.Step(kStep);
        }
    }

    void AddBox(float x, float y, float hx, float hy, bool isStatic)
    {
        const ECS::Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {x, y, 0.0f};
        world.AddComponent(e, transform);
        Physics::Body2DComponent body;
        body.boxHalfExtents = {hx, hy};
        body.isStatic = isStatic;
        world.AddComponent(e, body);
    }

    ECS::World world;
    Physics::Box2DBackend backend;
};

void BM_Box2DBackendStep(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pile.backend.Step(kStep);
    }
    state.counters["bodies"] = static_cast<double>(pile.backend.GetBodyCount());
}

// The floor: the library's own steps of the same world, as many sub-steps of the same length, with its default
// listener and filter in place of the back-end's.
void BM_BareBox2DSteps(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)));
    pile.backend.DetachEventsForTools(true);
    b2World& world = *pile.backend.GetWorldForTools();
    const uint32_t subSteps = pile.backend.GetSubSteps();
    for (auto _ : state) {
        for (uint32_t i = 0; i < subSteps; ++i) {
            world.Step(kStep / static_cast<float>(subSteps), Physics::Box2DBackend::kVelocityIterations,
                       Physics::Box2DBackend::kPositionIterations);
        }
    }
    state.counters["bodies"] = static_cast<double>(world.GetBodyCount());
    pile.backend.DetachEventsForTools(false);
}

BENCHMARK(BM_Box2DBackendStep)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareBox2DSteps)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
