/*
 * Checks that several threads can look up components at once, without a lock of their own, while
 * the thread that updates the world waits for them. The test fills a world and calls Update, which
 * reaches WorkerReadSystem; its workers walk the animators through both the entity list and an
 * EntityView. They report only through atomic counters, which the test compares with exact totals
 * after the update.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ECS/Components/ComponentList.h"
#include "ECS/EntityView.h"
#include "ECS/World.h"

namespace Orvek::ECS {
namespace {

/// Like the render system's shadow pass: worker threads read components while the updating thread waits.
class WorkerReadSystem : public ISystem {
public:
    explicit WorkerReadSystem(World& inWorld) : world(inWorld) {}

    void Update(float) override
    {
        std::vector<std::thread> workers;
        for (int w = 0; w < 6; ++w) {
            workers.emplace_back([this] { ReadEverything(); });
        }
        // Joining here keeps Update from returning, and the world from changing, while a worker
        // still reads.
        for (std::thread& worker : workers) {
            worker.join();
        }
    }

    std::atomic<int> animatorsSeen{0};
    std::atomic<int> viewVisits{0};
    std::atomic<int> faults{0};

private:
    void ReadEverything()
    {
        for (int pass = 0; pass < 20; ++pass) {
            for (const Entity entity : world.GetEntitiesWith<AnimatorComponent>()) {
                const AnimatorComponent* animator = world.GetComponent<AnimatorComponent>(entity);
                const TransformComponent* transform = world.GetComponent<TransformComponent>(entity);
                // The state machine has to point at the player inside the same component, so a
                // pointer left behind when the storage moved an animator counts as a fault. The x
                // position repeats the entity's id, which exposes a transform that belongs to
                // another entity.
                if (animator == nullptr || transform == nullptr || animator->stateMachine.player != &animator->player ||
                    transform->position.x != static_cast<float>(entity) ||
                    !world.HasComponent<AnimatorComponent>(entity)) {
                    faults.fetch_add(1);
                }
                animatorsSeen.fetch_add(1);
            }
            EntityView<TransformComponent, AnimatorComponent> view(world);
            for (const Entity entity : view) {
                viewVisits.fetch_add(view.Get<TransformComponent>(entity) != nullptr ? 1 : 0);
            }
        }
    }

    World& world;
};

TEST(WorldConcurrencyTest, WorkersReadWithoutLocksWhileTheUpdatingThreadWaits)
{
    World world;
    WorkerReadSystem* system = world.AddSystem<WorkerReadSystem>(world);
    constexpr int kEntities = 300;
    for (int i = 0; i < kEntities; ++i) {
        const Entity entity = world.CreateEntity();
        TransformComponent transform;
        transform.position.x = static_cast<float>(entity);
        world.AddComponent(entity, transform);
        if (i % 3 != 0) {
            world.AddComponent(entity, AnimatorComponent{});
        }
    }
    // Entity 1 was made with i = 0 and has no animator, so destroying it leaves the animator
    // totals alone.
    world.DestroyEntity(Entity{1}); // the update's destruction step runs before the workers start

    world.Update(0.0f);

    // Of 300 entities the 100 with i divisible by 3 get no animator, which leaves 200; six workers
    // with 20 passes each then see 24000.
    constexpr int kAnimators = kEntities - kEntities / 3;
    EXPECT_EQ(system->faults.load(), 0);
    EXPECT_EQ(system->animatorsSeen.load(), 6 * 20 * kAnimators);
    EXPECT_EQ(system->viewVisits.load(), 6 * 20 * kAnimators);
}

} // namespace
} // namespace Orvek::ECS
