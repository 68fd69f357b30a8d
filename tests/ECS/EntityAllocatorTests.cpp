/*
 * Checks how entity ids are handed out, retired and reused. An id joins an index with a
 * generation: destroying an entity frees its index, and the next entity on that index gets a
 * higher generation, so old ids stop matching. Freed indices are taken before new ones, the latest
 * first. The allocator also keeps a dense list of live entities, whose order changes when one is
 * removed, and the tests pin that order exactly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ECS/EntityAllocator.h"

namespace Orvek::ECS {
namespace {

TEST(EntityAllocatorTest, HandsOutOneTwoThreeThenReusesWithNextGeneration)
{
    EntityAllocator allocator;
    EXPECT_EQ(allocator.Create(), 1u);
    EXPECT_EQ(allocator.Create(), 2u);
    EXPECT_EQ(allocator.Create(), 3u);

    allocator.Destroy(2);
    const Entity reused = allocator.Create();
    // The generation fills the upper 32 bits and the index the lower: 1 * 4294967296 + 2.
    EXPECT_EQ(reused, 4294967298u);
    EXPECT_EQ(EntityIndex(reused), 2u);
    EXPECT_EQ(EntityGeneration(reused), 1u);
    EXPECT_FALSE(allocator.IsAlive(2));
    EXPECT_TRUE(allocator.IsAlive(reused));
}

TEST(EntityAllocatorTest, ReusesTheLastFreedIndexFirst)
{
    EntityAllocator allocator;
    for (int i = 0; i < 3; ++i) {
        allocator.Create();
    }
    allocator.Destroy(2);
    allocator.Destroy(3);
    // Index 3 was freed after 2, so it comes back first. Both return with generation 1.
    EXPECT_EQ(allocator.Create(), MakeEntity(1, 3));
    EXPECT_EQ(allocator.Create(), MakeEntity(1, 2));
    EXPECT_EQ(allocator.Create(), 4u) << "no new index while any was free";
}

TEST(EntityAllocatorTest, IgnoresRepeatedAndStaleDestruction)
{
    EntityAllocator allocator;
    allocator.Create();
    const Entity second = allocator.Create();
    allocator.Destroy(second);
    const Entity holder = allocator.Create(); // index 2, generation 1
    allocator.Destroy(second);                // stale value of a reused index
    allocator.Destroy(0);
    // Index 99 was never handed out, so the call must be ignored without reaching past the
    // allocator's records.
    allocator.Destroy(MakeEntity(0, 99));
    EXPECT_TRUE(allocator.IsAlive(holder));
    EXPECT_EQ(allocator.GetLiveEntities(), (std::vector<Entity>{1, holder}));

    allocator.Destroy(holder);
    allocator.Destroy(holder);
    // Index 2 has lived under generations 0 and 1, so 2 comes next. A repeated destroy that still
    // counted would skip a generation or free the index twice.
    EXPECT_EQ(allocator.Create(), MakeEntity(2, 2)) << "the second destroy of one id changed nothing";
}

TEST(EntityAllocatorTest, LiveListMovesTheLastEntityIntoTheGap)
{
    EntityAllocator allocator;
    for (int i = 0; i < 4; ++i) {
        allocator.Create();
    }
    allocator.Destroy(2);
    // From {1, 2, 3, 4}, the last entity 4 takes the place of 2. Destroying 1 next moves 3 to the
    // front, giving {3, 4}.
    EXPECT_EQ(allocator.GetLiveEntities(), (std::vector<Entity>{1, 4, 3}));
    allocator.Destroy(1);
    EXPECT_EQ(allocator.GetLiveEntities(), (std::vector<Entity>{3, 4}));
    allocator.Destroy(4);
    allocator.Destroy(3);
    EXPECT_TRUE(allocator.GetLiveEntities().empty());
}

TEST(EntityAllocatorTest, AFreedIndexIsLiveUnderNoGenerationUntilItIsHandedOutAgain)
{
    // The last live entity, one in the middle and the only one: each frees its index for good.
    const struct {
        const char* name;
        int count;
        Entity destroyed;
    } cases[] = {
        {"last in the live list", 3, 3},
        {"inside the live list", 3, 2},
        {"the only live entity", 1, 1},
    };
    for (const auto& test : cases) {
        EntityAllocator allocator;
        for (int i = 0; i < test.count; ++i) {
            allocator.Create();
        }
        allocator.Destroy(test.destroyed);
        const uint32_t index = EntityIndex(test.destroyed);
        // Generation 0 is the id just destroyed and 1 the one to be issued next. Neither may count
        // as live while the index is free, even though one of them may match a stored generation.
        for (uint32_t generation = 0; generation < 3; ++generation) {
            EXPECT_FALSE(allocator.IsAlive(MakeEntity(generation, index)))
                << test.name << ", generation " << generation;
        }
        const Entity reused = allocator.Create();
        EXPECT_EQ(reused, MakeEntity(1, index)) << test.name;
        EXPECT_TRUE(allocator.IsAlive(reused)) << test.name;
        // A reused entity joins the end of the live list, not the position its index had before.
        EXPECT_EQ(allocator.GetLiveEntities().back(), reused) << test.name;
        allocator.Destroy(reused);
        EXPECT_FALSE(allocator.IsAlive(reused)) << test.name;
        EXPECT_EQ(allocator.GetLiveEntities().size(), static_cast<size_t>(test.count - 1)) << test.name;
    }
}

TEST(EntityAllocatorTest, IsAliveRejectsZeroUnknownAndWrongGeneration)
{
    EntityAllocator allocator;
    const Entity first = allocator.Create();
    EXPECT_FALSE(allocator.IsAlive(0));
    EXPECT_FALSE(allocator.IsAlive(2)) << "never handed out";
    EXPECT_FALSE(allocator.IsAlive(MakeEntity(0, 1000000)));
    EXPECT_FALSE(allocator.IsAlive(MakeEntity(1, EntityIndex(first))));
    EXPECT_TRUE(allocator.IsAlive(first));
}

TEST(EntityAllocatorTest, ClearRestartsIdsAtOne)
{
    EntityAllocator allocator;
    allocator.Create();
    const Entity second = allocator.Create();
    allocator.Destroy(second);
    // Index 2 is free at this point. If the free list outlived the clear, the next Create would
    // return that index instead of 1.
    allocator.Clear();
    EXPECT_FALSE(allocator.IsAlive(1));
    EXPECT_TRUE(allocator.GetLiveEntities().empty());
    EXPECT_EQ(allocator.Create(), 1u);
    EXPECT_EQ(allocator.Create(), 2u) << "the free list is forgotten too";
}

} // namespace
} // namespace Orvek::ECS
