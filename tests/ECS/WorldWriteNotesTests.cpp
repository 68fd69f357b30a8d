/*
 * Checks two records that a World keeps about change: the notes in a component pool of which
 * entities had their MaterialComponent handed out for writing, and a structure version that moves
 * when components come or go. The note tests provoke entries through the World and read them back
 * from the pool, which is emptied with ClearNotedWrites. The version test runs a table of steps on
 * one World, where each step starts from the state the previous one left.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"

using namespace Orvek;
using namespace Orvek::ECS;

namespace {

// Copies the notes so that order and repeats can be compared with a plain vector; a World without
// a material pool counts as having none.
std::vector<Entity> Noted(const World& world)
{
    const ComponentPool<MaterialComponent>* pool = world.FindPool<MaterialComponent>();
    return pool != nullptr ? std::vector<Entity>(pool->NotedWrites().begin(), pool->NotedWrites().end())
                           : std::vector<Entity>{};
}

} // namespace

TEST(WorldWriteNotesTest, AMaterialHandedOutForWritingOrAssignedOverIsNotedAndNothingElse)
{
    World world;
    const Entity first = world.CreateEntity();
    const Entity second = world.CreateEntity();
    world.AddComponent(first, MaterialComponent{});
    world.AddComponent(second, MaterialComponent{});
    world.AddComponent(first, TransformComponent{});
    EXPECT_TRUE(Noted(world).empty()) << "an add is announced to the systems";

    // The const reference selects the const overload of GetComponent, which must leave no note;
    // the same lookup through the non-const World would leave one.
    const World& reader = world;
    EXPECT_NE(reader.GetComponent<MaterialComponent>(first), nullptr);
    EXPECT_TRUE(world.HasComponent<MaterialComponent>(first));
    EXPECT_NE(world.GetComponent<TransformComponent>(first), nullptr);
    EXPECT_EQ(world.GetComponent<MaterialComponent>(world.CreateEntity()), nullptr);
    EXPECT_TRUE(Noted(world).empty()) << "reads, other types and misses";

    world.GetComponent<MaterialComponent>(second)->valuesChanged = true;
    // The note is taken when the pointer is handed out, not when a field changes, so these two
    // discarded results count as well, and second is listed twice.
    world.GetComponent<MaterialComponent>(first);
    world.GetComponent<MaterialComponent>(second);
    world.AddComponent(first, MaterialComponent{}); // assigned over: no system hears of it
    EXPECT_EQ(Noted(world), (std::vector<Entity>{second, first, second, first}));

    ComponentPool<MaterialComponent>& pool = *world.FindPool<MaterialComponent>();
    pool.ClearNotedWrites();
    EXPECT_TRUE(Noted(world).empty());
    EXPECT_FALSE(pool.NotedWritesOverflowed());
}

TEST(WorldWriteNotesTest, MoreNotesThanThePoolHoldsGiveWayToOneForEveryComponent)
{
    World world;
    const Entity entity = world.CreateEntity();
    world.AddComponent(entity, MaterialComponent{});
    ComponentPool<MaterialComponent>& pool = *world.FindPool<MaterialComponent>();
    // One entity is enough to fill the list, because repeats take up places: 64 lookups fit and
    // the 65th overflows.
    for (int i = 0; i < 64; ++i) {
        world.GetComponent<MaterialComponent>(entity);
    }
    EXPECT_EQ(pool.NotedWrites().size(), 64u);
    EXPECT_FALSE(pool.NotedWritesOverflowed());
    world.GetComponent<MaterialComponent>(entity);
    EXPECT_TRUE(pool.NotedWritesOverflowed());
    EXPECT_TRUE(pool.NotedWrites().empty()) << "bounded, whoever reads them";
    // After an overflow nothing is listed until ClearNotedWrites, so an empty list means no writes
    // only while NotedWritesOverflowed is false.
    world.GetComponent<MaterialComponent>(entity);
    EXPECT_TRUE(pool.NotedWrites().empty());
    pool.ClearNotedWrites();
    world.GetComponent<MaterialComponent>(entity);
    EXPECT_EQ(pool.NotedWrites().size(), 1u);
}

TEST(WorldStructureVersionTest, MovesWithEveryAddRemovalDestructionAndClearOnly)
{
    World world;
    const Entity entity = world.CreateEntity();
    uint64_t version = world.GetStructureVersion();
    // The order of the rows matters: DestroyEntity only queues, so the version waits for the first
    // Update, and the second Update finds the queue empty.
    struct Step {
        const char* name;
        std::function<void()> run;
        bool moves;
    } steps[] = {
        {"add", [&] { world.AddComponent(entity, TransformComponent{}); }, true},
        {"assign over", [&] { world.AddComponent(entity, TransformComponent{}); }, false},
        {"write through a lookup", [&] { world.GetComponent<TransformComponent>(entity)->position.x = 1.0f; }, false},
        {"new entity", [&] { world.CreateEntity(); }, false},
        {"remove", [&] { world.RemoveComponent<TransformComponent>(entity); }, true},
        {"remove what is not there", [&] { world.RemoveComponent<TransformComponent>(entity); }, false},
        {"add again", [&] { world.AddComponent(entity, MeshComponent{}); }, true},
        {"queue a destruction", [&] { world.DestroyEntity(entity); }, false},
        {"update", [&] { world.Update(0.0f); }, true},
        {"update with nothing to destroy", [&] { world.Update(0.0f); }, false},
        {"clear", [&] { world.Clear(); }, true},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(world.GetStructureVersion() != version, step.moves) << step.name;
        // Taken again after each step, so a row is judged by its own change alone.
        version = world.GetStructureVersion();
    }
    World other;
    EXPECT_NE(other.GetStructureVersion(), World{}.GetStructureVersion()) << "no two Worlds share a version";
}
