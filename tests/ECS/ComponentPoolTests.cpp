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
