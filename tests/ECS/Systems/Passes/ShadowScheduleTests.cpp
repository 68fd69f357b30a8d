/*
 * Pins down two pure scheduling rules of the shadow pass without a device or scene: how casters
 * are divided among workers, and which cascades are due for a given frame counter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ECS/Systems/Passes/ShadowPass.h"

namespace {

using Orvek::ECS::CascadeDueThisFrame;
using Orvek::ECS::ShadowChunks;

TEST(ShadowScheduleTest, CastersSplitIntoOneChunkPerWorker)
{
    // Ranges are half-open, each as long as casters divided by workers, rounded up, with the last
    // cut at the caster count. For 33 casters and 7 workers the length is 5, so the seventh range
    // is 30 to 33. No casters or no workers gives no ranges.
    struct Case {
        uint32_t casters, workers;
        std::vector<std::pair<uint32_t, uint32_t>> chunks;
    } cases[] = {
        {33, 7, {{0, 5}, {5, 10}, {10, 15}, {15, 20}, {20, 25}, {25, 30}, {30, 33}}},
        {40, 2, {{0, 20}, {20, 40}}},
        {32, 7, {{0, 5}, {5, 10}, {10, 15}, {15, 20}, {20, 25}, {25, 30}, {30, 32}}},
        {10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {5, 4, {{0, 2}, {2, 4}, {4, 5}}}, // the fourth chunk would be empty
        {0, 4, {}},
        {10, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const auto& chunk : ShadowChunks(c.casters, c.workers)) {
            got.emplace_back(chunk.begin, chunk.end);
        }
        EXPECT_EQ(got, c.chunks) << c.casters << " casters, " << c.workers << " workers";
    }
}

TEST(ShadowScheduleTest, FarCascadesRenderInStaggeredPhases)
{
    // Interval 2: cascade 2 on odd counters, cascade 3 on even ones; 0 and 1 always.
    for (uint32_t counter = 1; counter <= 6; ++counter) {
        EXPECT_TRUE(CascadeDueThisFrame(0, counter, 2, true, false));
        EXPECT_TRUE(CascadeDueThisFrame(1, counter, 2, true, false));
        // Both far cascades fit (counter + cascade - 1) % interval == 0. At interval 3, cascade 3
        // is due at counters 1 and 4, cascade 2 at 2 and 5, and neither at 3 and 6.
        EXPECT_EQ(CascadeDueThisFrame(2, counter, 2, true, false), counter % 2 == 1) << counter;
        EXPECT_EQ(CascadeDueThisFrame(3, counter, 2, true, false), counter % 2 == 0) << counter;
        // Interval 3: every third frame renders neither far cascade.
        EXPECT_EQ(CascadeDueThisFrame(2, counter, 3, true, false), (counter + 1) % 3 == 0) << counter;
        EXPECT_EQ(CascadeDueThisFrame(3, counter, 3, true, false), (counter + 2) % 3 == 0) << counter;
        // A camera jump, progressive updates off, or interval 0 (counts as 1) render everything.
        EXPECT_TRUE(CascadeDueThisFrame(3, counter, 3, true, true));
        EXPECT_TRUE(CascadeDueThisFrame(3, counter, 3, false, false));
        EXPECT_TRUE(CascadeDueThisFrame(2, counter, 0, true, false));
    }
}

} // namespace
