/*
 * Tests the container that holds one component type: a sparse index maps an entity's index to a
 * position in two dense lists, entities and components, kept in step. Removal fills the gap with
 * the last element, so order changes in a defined way. Deferred removal hides an entity from
 * lookups at once and settles the dense lists later; its tests run a second pool with immediate
 * removals beside it and require the same final order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ECS/ComponentPool.h"
#include "ECS/Components/IdentityComponents.h"

namespace Orvek::ECS {
namespace {

// The default of 7 is neither zero nor a multiple of ten, so an untouched value stands out from
// those the tests write.
struct Value {
    int number = 7;
    std::string text;
};

TEST(ComponentPoolTest, SparseIndexGrowsToSixtyFourThenDoublesOrReachesTheIndex)
{
    struct Step {
        uint32_t index;
        size_t expectedSparse;
    };
    // Growth takes the larger of twice the old size and index + 1, with 64 as the minimum. Index
    // 100 doubles 64 to 128; 300 does not fit in 256, so the size becomes 301; 301 then doubles it
    // to 602, and 7 already fits. The steps share one pool, so their order matters.
    const Step steps[] = {{5, 64}, {100, 128}, {300, 301}, {301, 602}, {7, 602}};
    ComponentPool<Value> pool;
    for (const Step& step : steps) {
        pool.Emplace(step.index);
        EXPECT_EQ(pool.GetSparseSize(), step.expectedSparse) << "after index " << step.index;
    }
    ComponentPool<Value> other;
    other.Emplace(1);
    EXPECT_EQ(other.GetSparseSize(), 64u);
}

TEST(ComponentPoolTest, EmplaceAppendsADefaultValueAtTheEnd)
{
    ComponentPool<Value> pool;
    // The first value is changed so that a new element copied from its neighbour would show 30 and
    // not the default.
    pool.Emplace(3).number = 30;
    Value& added = pool.Emplace(9);
    EXPECT_EQ(added.number, 7);
    EXPECT_EQ(&added, &pool.GetComponents().back());
    EXPECT_EQ(pool.GetEntities().back(), 9u);
    EXPECT_EQ(pool.Size(), 2u);
}

TEST(ComponentPoolTest, RemoveSwapsTheLastIntoTheGap)
{
    ComponentPool<Value> pool;
    for (Entity entity : {1, 2, 3}) {
        pool.Emplace(entity).number = static_cast<int>(entity) * 10;
    }
    pool.Remove(1);
    // From [1, 2, 3], removing 1 moves the last element, 3, into position 0. Its sparse entry has
    // to follow, which the position and value checks below confirm.
    EXPECT_EQ(pool.GetEntities(), (std::vector<Entity>{3, 2}));
    EXPECT_EQ(pool.DensePosition(3), 0u);
    EXPECT_EQ(pool.Get(3)->number, 30);
    EXPECT_FALSE(pool.Has(1));
    EXPECT_EQ(pool.Get(1), nullptr);

    pool.Remove(2); // at the last position: nothing moves
    EXPECT_EQ(pool.GetEntities(), (std::vector<Entity>{3}));
    pool.Remove(42); // never held
    pool.Remove(3);
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_EQ(pool.GetSparseSize(), 64u) << "the sparse index never shrinks";
}

TEST(ComponentPoolTest, LookupComparesTheWholeIdGenerationIncluded)
{
    ComponentPool<Value> pool;
    // MakeEntity takes the generation first and the index second, so this is generation 1 of index
    // 7. The ids tried below share the index and differ in generation.
    const Entity newer = MakeEntity(1, 7);
    pool.Emplace(newer);
    EXPECT_TRUE(pool.Has(newer));
    EXPECT_FALSE(pool.Has(MakeEntity(0, 7)));
    EXPECT_EQ(pool.Get(MakeEntity(2, 7)), nullptr);
    pool.Remove(MakeEntity(0, 7));
    EXPECT_TRUE(pool.Has(newer)) << "a stale id does not remove the holder's component";
    EXPECT_EQ(pool.HolderAt(7), newer);
    EXPECT_EQ(pool.HolderAt(8), kNullEntity);
}

TEST(ComponentPoolTest, AFreeOrOtherGenerationSlotNeverMatchesAnIdOfTheLastGeneration)
{
    // A free slot is all ones, as is the generation half of such an id.
    ComponentPool<Value> pool;
    const Entity lastGeneration = MakeEntity(0xFFFFFFFFu, 8);
    EXPECT_FALSE(pool.Has(lastGeneration)) << "beyond the sparse index";
    // Grows the sparse index to 64 entries, so index 8 is now inside it but free. The check above
    // ran while it was still out of range, which is a separate path.
    pool.Emplace(MakeEntity(0, 3));
    EXPECT_FALSE(pool.Has(lastGeneration)) << "never held";
    pool.Emplace(lastGeneration);
    EXPECT_TRUE(pool.Has(lastGeneration));
    pool.Remove(lastGeneration);
    EXPECT_FALSE(pool.Has(lastGeneration)) << "held, then removed";
    pool.Emplace(MakeEntity(4, 8));
    EXPECT_EQ(pool.Get(lastGeneration), nullptr) << "held by another generation";
    // Not settled before the checks, so they look at a slot in its pending state, which must match
    // neither its former holder nor the id with all ones.
    pool.RemoveDeferred(MakeEntity(4, 8));
    EXPECT_FALSE(pool.Has(MakeEntity(4, 8))) << "removal pending";
    EXPECT_FALSE(pool.Has(lastGeneration)) << "removal pending";
}

/// A pool of entities 1 to count (generation 0), each holding ten times its index.
void Fill(ComponentPool<Value>& pool, uint32_t count)
{
    for (uint32_t index = 1; index <= count; ++index) {
        pool.Emplace(index).number = static_cast<int>(index) * 10;
    }
}

TEST(ComponentPoolTest, DeferredRemovalsEndInTheOrderOfOneRemoveEach)
{
    struct Case {
        const char* name;
        uint32_t count;
        std::vector<Entity> removals;
    };
    // The moved case by hand, from [1, 2, 3, 4, 5, 6]: removing 1 gives [6, 2, 3, 4, 5], removing
    // 6 gives [5, 2, 3, 4], and removing 2 gives [5, 4, 3]. Deferred removal must reach this same
    // order although it does the moves later.
    const Case cases[] = {
        {"all, first first", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"all, last first", 8, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"every other", 10, {1, 3, 5, 7, 9}},
        {"one moved by an earlier swap before its turn", 6, {1, 6, 2}},
        {"many of a few, with repeats and ids it never held", 5, {2, 2, 9, 4, MakeEntity(1, 3), 5}},
        {"a few of many", 40, {7, 40, 1}},
        {"none", 4, {}},
    };
    for (const Case& test : cases) {
        ComponentPool<Value> expected;
        ComponentPool<Value> deferred;
        Fill(expected, test.count);
        Fill(deferred, test.count);
        for (const Entity entity : test.removals) {
            expected.Remove(entity);
            deferred.RemoveDeferred(entity);
            EXPECT_FALSE(deferred.Has(entity)) << test.name << ": out of the lookups at once, " << entity;
        }
        // Lookups are right before anything is settled.
        for (uint32_t index = 1; index <= test.count; ++index) {
            // ASSERT, because the next lines dereference the result of Get and a wrong answer here
            // could mean a null pointer.
            ASSERT_EQ(deferred.Has(index), expected.Has(index)) << test.name << ", entity " << index;
            if (expected.Has(index)) {
                EXPECT_EQ(deferred.Get(index)->number, static_cast<int>(index) * 10) << test.name;
            }
            EXPECT_EQ(deferred.HolderAt(index), expected.HolderAt(index)) << test.name << ", entity " << index;
        }
        deferred.FinishRemovals();
        EXPECT_EQ(deferred.GetEntities(), expected.GetEntities()) << test.name;
        ASSERT_EQ(deferred.Size(), expected.Size()) << test.name;
        for (size_t i = 0; i < expected.Size(); ++i) {
            const Entity entity = expected.GetEntities()[i];
            EXPECT_EQ(deferred.GetComponents()[i].number, expected.GetComponents()[i].number) << test.name;
            EXPECT_EQ(deferred.DensePosition(entity), i) << test.name << ", entity " << entity;
        }
        // Every freed slot takes a new holder again, the next generation of its old one.
        for (const Entity entity : test.removals) {
            const Entity next = MakeEntity(EntityGeneration(entity) + 1, EntityIndex(entity));
            // A repeated id finds its slot already refilled by the first pass, and index 3 is
            // still held by generation 0 after the removal of MakeEntity(1, 3); both are skipped.
            // Index 9, never held, is free and gets a holder.
            if (expected.HolderAt(EntityIndex(entity)) == kNullEntity) {
                expected.Emplace(next).number = -1;
                deferred.Emplace(next).number = -1;
                EXPECT_EQ(deferred.Get(next)->number, -1) << test.name << ", entity " << next;
                EXPECT_FALSE(deferred.Has(entity)) << test.name << ", entity " << entity;
            }
        }
        EXPECT_EQ(deferred.GetEntities(), expected.GetEntities()) << test.name << ", after the slots are reused";
    }
}

TEST(ComponentPoolTest, AnyUseOfTheDenseListsSettlesTheDeferredRemovalsFirst)
{
    struct Case {
        const char* name;
        std::function<void(ComponentPool<Value>&)> use;
    };
    // Each use runs on a pool with removals still pending. Adding 11 before they are settled would
    // put it behind elements that are about to go, and the final order would differ.
    const Case cases[] = {
        {"entity list", [](ComponentPool<Value>& pool) { (void)pool.GetEntities(); }},
        {"components", [](ComponentPool<Value>& pool) { (void)pool.GetComponents(); }},
        {"size", [](ComponentPool<Value>& pool) { (void)pool.Size(); }},
        {"an add", [](ComponentPool<Value>& pool) { pool.Emplace(11).number = 110; }},
        {"an add to a removed index", [](ComponentPool<Value>& pool) { pool.Emplace(MakeEntity(1, 2)).number = 21; }},
        {"a removal", [](ComponentPool<Value>& pool) { pool.Remove(4); }},
    };
    for (const Case& test : cases) {
        // The same steps with every removal made at once.
        ComponentPool<Value> expected;
        ComponentPool<Value> deferred;
        Fill(expected, 10);
        Fill(deferred, 10);
        // Immediate removal turns 1 to 10 into [7, 6, 8, 4]. Entities 4 and 6 stay held because
        // the removal case and the last step still need them.
        for (const Entity entity : {1, 2, 3, 10, 9, 5}) {
            expected.Remove(entity);
            deferred.RemoveDeferred(entity);
        }
        test.use(expected);
        test.use(deferred);
        // Further deferred removals stack on what was settled.
        expected.Remove(6);
        deferred.RemoveDeferred(6);
        // FinishRemovals is not called here: asking for the entity list has to settle the pending
        // removal of 6 by itself.
        EXPECT_EQ(deferred.GetEntities(), expected.GetEntities()) << test.name;
        ASSERT_EQ(deferred.Size(), expected.Size()) << test.name;
        for (size_t i = 0; i < expected.Size(); ++i) {
            EXPECT_EQ(deferred.GetComponents()[i].number, expected.GetComponents()[i].number) << test.name;
        }
    }
}

TEST(ComponentPoolTest, MovedAndReplacedHoldersKeepTheirOwnGenerations)
{
    ComponentPool<Value> pool;
    const Entity first = MakeEntity(0, 4);
    // Generation and index differ from those of the element it will replace, so a move that
    // carried over just the index would be noticed.
    const Entity moved = MakeEntity(5, 9);
    pool.Emplace(first).number = 40;
    pool.Emplace(MakeEntity(2, 6)).number = 60;
    pool.Emplace(moved).number = 90;

    pool.Remove(first); // the last holder, of another generation, moves into the gap
    ASSERT_NE(pool.Get(moved), nullptr);
    EXPECT_EQ(pool.Get(moved)->number, 90);
    EXPECT_EQ(pool.DensePosition(moved), 0u);
    EXPECT_FALSE(pool.Has(MakeEntity(0, 9))) << "the moved slot answers only to its own generation";
    EXPECT_FALSE(pool.Has(first));

    // An add for a newer id of an index takes the slot over; the old id no longer finds it.
    const Entity newer = MakeEntity(3, 6);
    pool.Emplace(newer).number = 61;
    EXPECT_FALSE(pool.Has(MakeEntity(2, 6)));
    EXPECT_EQ(pool.Get(newer)->number, 61);
    EXPECT_EQ(pool.HolderAt(6), newer);
    EXPECT_EQ(pool.Get(moved)->number, 90);

    // Generations at the top of their range are ordinary generations.
    const Entity last = MakeEntity(0xFFFFFFFFu, 12);
    pool.Emplace(last).number = 120;
    EXPECT_EQ(pool.Get(last)->number, 120);
    EXPECT_FALSE(pool.Has(MakeEntity(0xFFFFFFFFu, 13))) << "a free slot matches no generation";
}

TEST(ComponentPoolTest, ContainsOnlyItsOwnElements)
{
    ComponentPool<NameComponent> pool;
    // Equal in content to the default elements added below, so the checks show that Contains goes
    // by address and not by value. The first one runs on an empty pool.
    NameComponent outside;
    EXPECT_FALSE(pool.Contains(&outside));
    pool.Emplace(1);
    pool.Emplace(2);
    EXPECT_TRUE(pool.Contains(pool.Get(1)));
    EXPECT_TRUE(pool.Contains(pool.Get(2)));
    EXPECT_FALSE(pool.Contains(&outside));
}

} // namespace
} // namespace Orvek::ECS
