/*
 * Checks how queued draws become indirect commands grouped by key, all on the CPU. The order of
 * use is SetMaxObjects, AddDraw for each object, then BuildBatches, after which the batches index
 * into one shared command array; Clear starts the next frame. A frame that repeats the previous
 * draws keeps the earlier build, and the build count makes that visible.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Renderer/GPUDriven/IndirectDrawBatcher.h"

namespace {

using Orvek::Renderer::IndirectDrawBatch;
using Orvek::Renderer::IndirectDrawBatcher;

// Keys 7, 3, 7 sort to 3, 7, 7: batch 0 owns command 0 and batch 1 owns commands 1 and 2. The
// ranges are contiguous, so each batch can be drawn with one indirect call.
TEST(IndirectDrawBatcherTest, EqualKeysShareABatchInKeyOrderWithOneCommandPerDraw)
{
    IndirectDrawBatcher batcher;
    batcher.SetMaxObjects(16);
    batcher.AddDraw(10, 7, 36, 0, 0, 0);
    batcher.AddDraw(11, 3, 6, 36, 24, 1);
    batcher.AddDraw(12, 7, 12, 42, 28, 2);
    ASSERT_TRUE(batcher.BuildBatches());
    const std::vector<IndirectDrawBatch>& batches = batcher.GetBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].key, 3u);
    EXPECT_EQ(batches[0].firstCommand, 0u);
    EXPECT_EQ(batches[0].commandCount, 1u);
    EXPECT_EQ(batches[0].entity, 11u);
    EXPECT_EQ(batches[1].key, 7u);
    EXPECT_EQ(batches[1].firstCommand, 1u);
    EXPECT_EQ(batches[1].commandCount, 2u);
    EXPECT_EQ(batcher.GetCommandCount(), 3u);

    const auto& commands = batcher.GetCommands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].indexCount, 6u);
    EXPECT_EQ(commands[0].firstIndex, 36u);
    EXPECT_EQ(commands[0].vertexOffset, 24);
    EXPECT_EQ(commands[0].firstInstance, 1u);
    // The batch's entity is its first command's.
    EXPECT_EQ(batches[1].entity, commands[1].firstInstance == 0 ? 10u : 12u);
    for (const auto& command : commands) {
        EXPECT_EQ(command.instanceCount, 1u);
    }
}

TEST(IndirectDrawBatcherTest, AFrameQueueingTheSameDrawsReusesTheBatchesAndAnyChangeRebuildsThem)
{
    struct Draw {
        uint32_t entity;
        uint64_t key;
        uint32_t firstIndex;
    };
    IndirectDrawBatcher batcher;
    batcher.SetMaxObjects(16);
    // Queues a whole frame from empty, as a renderer would, with the position in the list as the
    // instance index.
    auto frame = [&](const std::vector<Draw>& draws) {
        batcher.Clear();
        for (uint32_t i = 0; i < draws.size(); ++i) {
            batcher.AddDraw(draws[i].entity, draws[i].key, 6, draws[i].firstIndex, 0, i);
        }
        return batcher.BuildBatches();
    };
    const std::vector<Draw> scene = {{1, 7, 0}, {2, 3, 6}, {3, 7, 12}};
    ASSERT_TRUE(frame(scene));
    EXPECT_EQ(batcher.GetBuildCount(), 1u);
    ASSERT_TRUE(frame(scene));
    EXPECT_EQ(batcher.GetBuildCount(), 1u) << "same draws: the last build serves";
    ASSERT_EQ(batcher.GetBatches().size(), 2u);
    EXPECT_EQ(batcher.GetCommandCount(), 3u);
    // Key 3 sorts first, so command 0 is the second draw queued, which starts at index 6.
    EXPECT_EQ(batcher.GetCommands()[0].firstIndex, 6u);

    // A moved range, a new key, one draw fewer: each is a new build with its own commands.
    const std::vector<std::vector<Draw>> changes = {
        {{1, 7, 0}, {2, 3, 6}, {3, 7, 18}}, {{1, 7, 0}, {2, 9, 6}, {3, 7, 18}}, {{1, 7, 0}, {2, 9, 6}}};
    uint64_t builds = batcher.GetBuildCount();
    // Each list differs in one respect from the list before it, not from the first scene, because
    // the comparison is with the last build.
    for (const std::vector<Draw>& draws : changes) {
        ASSERT_TRUE(frame(draws));
        EXPECT_EQ(batcher.GetBuildCount(), ++builds);
        EXPECT_EQ(batcher.GetCommandCount(), draws.size());
    }
    EXPECT_EQ(batcher.GetBatches().back().key, 9u);
    EXPECT_EQ(batcher.GetCommands().back().firstIndex, 6u);
    // Clear must also hide the kept batches, or an empty frame would draw the previous one again.
    batcher.Clear();
    EXPECT_TRUE(batcher.GetBatches().empty());
    EXPECT_FALSE(batcher.BuildBatches()) << "nothing queued";
}

// As a signed number the first key would be negative and sort ahead of 1.
TEST(IndirectDrawBatcherTest, KeysCompareUnsigned)
{
    IndirectDrawBatcher batcher;
    batcher.SetMaxObjects(4);
    batcher.AddDraw(1, 0x8000000000000000ull, 3, 0, 0, 0);
    batcher.AddDraw(2, 1, 3, 0, 0, 1);
    ASSERT_TRUE(batcher.BuildBatches());
    ASSERT_EQ(batcher.GetBatches().size(), 2u);
    EXPECT_EQ(batcher.GetBatches()[0].key, 1u);
    EXPECT_EQ(batcher.GetBatches()[1].key, 0x8000000000000000ull);
}

// The refused draw leaves no trace: the build holds two commands, and the slot opens again only
// after Clear.
TEST(IndirectDrawBatcherTest, DrawsPastTheLimitAreRefusedUntilCleared)
{
    IndirectDrawBatcher batcher;
    batcher.SetMaxObjects(2);
    EXPECT_TRUE(batcher.AddDraw(1, 5, 3, 0, 0, 0));
    EXPECT_TRUE(batcher.AddDraw(2, 5, 3, 0, 0, 1));
    EXPECT_FALSE(batcher.AddDraw(3, 5, 3, 0, 0, 2));
    ASSERT_TRUE(batcher.BuildBatches());
    EXPECT_EQ(batcher.GetCommandCount(), 2u);
    batcher.Clear();
    EXPECT_EQ(batcher.GetCommandCount(), 0u);
    EXPECT_TRUE(batcher.AddDraw(3, 5, 3, 0, 0, 2));
}

// Building and uploading fail separately: an empty queue stops the first, while a missing buffer
// stops the second even when commands are ready.
TEST(IndirectDrawBatcherTest, NoDrawsBuildNothingAndNothingUploadsWithoutABuffer)
{
    IndirectDrawBatcher batcher;
    batcher.SetMaxObjects(4);
    EXPECT_FALSE(batcher.BuildBatches());
    EXPECT_TRUE(batcher.GetBatches().empty());
    EXPECT_TRUE(batcher.GetCommands().empty());
    EXPECT_FALSE(batcher.UploadCommands());
    batcher.AddDraw(1, 5, 3, 0, 0, 0);
    ASSERT_TRUE(batcher.BuildBatches());
    EXPECT_FALSE(batcher.UploadCommands()); // never initialised: no buffer
    EXPECT_EQ(batcher.GetIndirectBuffer(), VK_NULL_HANDLE);
    EXPECT_FALSE(batcher.Initialize(nullptr, 4));
}

} // namespace
