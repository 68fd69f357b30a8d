/*
 * Checks a cache that maps node ids to script values of varying type. Storing under a known id
 * replaces its value, lookups of absent ids give null, and Clear drops all entries while leaving
 * the cache usable.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Data/NodeValueCache.h"

namespace Orvek::VisualScript {
namespace {

TEST(NodeValueCacheTest, KeepsEveryValueThroughGrowthAndReplacesByNodeId)
{
    NodeValueCache cache;
    EXPECT_EQ(cache.Find(1), nullptr);
    // Ids that share low bits, the extremes, and enough of them to grow the table several times.
    std::vector<uint32_t> ids = {0u, 1u, 16u, 32u, 0xFFFFFFFFu, 0x80000000u};
    // Multiples of 64 share their six lowest bits, so these ids crowd together in a table indexed
    // by low bits.
    for (uint32_t k = 2; k < 300; ++k) {
        ids.push_back(k * 64);
    }
    for (const uint32_t id : ids) {
        cache.Store(id, Value(std::to_string(id)));
    }
    cache.Store(16, Value(7));
    // There are 304 distinct ids; storing 16 a second time must not add an entry.
    EXPECT_EQ(cache.Size(), ids.size());
    for (const uint32_t id : ids) {
        const Value* value = cache.Find(id);
        ASSERT_NE(value, nullptr) << id;
        if (id == 16) {
            EXPECT_EQ(std::get<int32_t>(*value), 7);
        } else {
            EXPECT_EQ(std::get<std::string>(*value), std::to_string(id));
        }
    }
    EXPECT_EQ(cache.Find(3), nullptr);
}

TEST(NodeValueCacheTest, ClearForgetsTheRunAndTheNextRunStartsEmpty)
{
    NodeValueCache cache;
    for (uint32_t id = 1; id <= 40; ++id) {
        cache.Store(id, Value(static_cast<float>(id)));
    }
    cache.Clear();
    EXPECT_TRUE(cache.Empty());
    for (uint32_t id = 1; id <= 40; ++id) {
        EXPECT_EQ(cache.Find(id), nullptr) << id;
    }
    // One id from before the clear comes back with another type, while its neighbour 6 must stay
    // forgotten.
    cache.Store(5, Value(true));
    ASSERT_NE(cache.Find(5), nullptr);
    EXPECT_TRUE(std::get<bool>(*cache.Find(5)));
    EXPECT_EQ(cache.Find(6), nullptr);
    EXPECT_EQ(cache.Size(), 1u);
}

} // namespace
} // namespace Orvek::VisualScript
