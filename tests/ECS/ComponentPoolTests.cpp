#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/ComponentPool.h"
#include "ECS/Components/IdentityComponents.h"

namespace Orvek::ECS {
namespace {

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

TEST(ComponentPoolTest, MovedAndReplacedHoldersKeepTheirOwnGenerations)
{
    ComponentPool<Value> pool;
    const Entity first = MakeEntity(0, 4);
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
