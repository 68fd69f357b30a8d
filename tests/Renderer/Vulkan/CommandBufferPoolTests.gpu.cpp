/*
 * Tests the pool that hands out command buffers from a separate list for each pair of thread index
 * and frame index. ResetFrame rewinds the lists of one frame index, after which the same handles
 * come back. The last test records on four threads at once, executes the results from one primary
 * buffer and reads the filled words back. Its order matters: reset the frame index, record, join
 * the workers, execute, and wait for the GPU before that index comes round again.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Renderer/Vulkan/CommandBufferPool.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace Orvek::Testing {
namespace {

using Renderer::CommandBufferPool;

class CommandBufferPoolTest : public VulkanTest {};

TEST_F(CommandBufferPoolTest, BuffersAreReusedAfterAFrameReset)
{
    CommandBufferPool pool;
    ASSERT_TRUE(pool.Initialize(Context(), 2, 2));
    std::vector<VkCommandBuffer> first;
    for (int i = 0; i < 3; ++i) {
        first.push_back(pool.Allocate(1, 0));
        ASSERT_NE(first.back(), VK_NULL_HANDLE);
    }
    const VkCommandBuffer otherFrame = pool.Allocate(1, 1);
    pool.ResetFrame(0);
    // The handles have to return in the order they were first given, as from a list that is
    // rewound and not refilled.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pool.Allocate(1, 0), first[i]);
    }
    // This counts buffers, not calls: six Allocate calls on this list have made three buffers.
    EXPECT_EQ(pool.GetAllocatedCount(1, 0), 3u);
    // Frame 1's list was not reset: its next buffer is a new one.
    const VkCommandBuffer next = pool.Allocate(1, 1);
    EXPECT_NE(next, otherFrame);
    EXPECT_EQ(pool.GetAllocatedCount(1, 1), 2u);
    // The pool was made for two threads, 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(pool.Allocate(2, 0), VK_NULL_HANDLE) << "thread index past the pool";
    pool.Shutdown();
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    EXPECT_EQ(pool.GetFramesInFlight(), 0u);
}

TEST_F(CommandBufferPoolTest, NoThreadsIsAnEmptySuccess)
{
    LogCapture log;
    CommandBufferPool pool;
    EXPECT_TRUE(pool.Initialize(Context(), 0, 2));
    EXPECT_TRUE(log.Contains("CommandBufferPool initialized: 0 threads x 2 frames = 0 pools"));
}

TEST_F(CommandBufferPoolTest, ThreadsRecordTheirOwnSecondaryBuffers)
{
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kBuffersPerThread = 3;
    constexpr uint32_t kWordsPerBuffer = 16;
    CommandBufferPool pool;
    ASSERT_TRUE(pool.Initialize(Context(), kThreads, 2));
    Renderer::VulkanBuffer target(Context());
    // 4 threads x 3 buffers x 16 words x 4 bytes is 768 bytes. Each buffer gets its own 64-byte
    // range, so the fills do not overlap and need no barrier between them.
    const uint64_t bytes = uint64_t(kThreads) * kBuffersPerThread * kWordsPerBuffer * 4;
    ASSERT_TRUE(target.Create(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true));

    // Three frames over two indices: frame 2 returns to index 0 and records into the buffers that
    // frame 0 used.
    for (uint32_t frame = 0; frame < 3; ++frame) {
        const uint32_t frameIndex = frame % 2;
        pool.ResetFrame(frameIndex);
        // Sized before the threads start, and each worker appends only to its own entry, so no
        // lock is needed.
        std::vector<std::vector<VkCommandBuffer>> recorded(kThreads);
        std::vector<std::thread> workers;
        for (uint32_t t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it while workers run; the references
            // stay valid because the threads are joined inside this frame's scope.
            workers.emplace_back([&, t]() {
                for (uint32_t b = 0; b < kBuffersPerThread; ++b) {
                    VkCommandBuffer commandBuffer = pool.Allocate(t, frameIndex);
                    if (commandBuffer == VK_NULL_HANDLE) {
                        // The worker just stops here; the size check on the main thread then
                        // reports the shortfall.
                        return;
                    }
                    // Vulkan requires inheritance info for a secondary buffer, even one run
                    // outside a render pass, where its handles can stay null.
                    VkCommandBufferInheritanceInfo inheritance{};
                    inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
                    VkCommandBufferBeginInfo begin{};
                    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
                    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
                    begin.pInheritanceInfo = &inheritance;
                    vkBeginCommandBuffer(commandBuffer, &begin);
                    // Thread 2, buffer 1 has slot 2 * 3 + 1 = 7 and fills bytes 448 to 511 with 8
                    // in frame 0 and 208 in frame 2. The frame term keeps old contents from
                    // passing as a new fill.
                    const uint64_t slot = uint64_t(t) * kBuffersPerThread + b;
                    vkCmdFillBuffer(commandBuffer, target.GetBuffer(), slot * kWordsPerBuffer * 4, kWordsPerBuffer * 4,
                                    uint32_t(slot + 1 + frame * 100));
                    vkEndCommandBuffer(commandBuffer);
                    recorded[t].push_back(commandBuffer);
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }

        Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("secondary buffer test"));
        for (const auto& buffers : recorded) {
            ASSERT_EQ(buffers.size(), kBuffersPerThread);
            vkCmdExecuteCommands(commands.GetCommandBuffer(), uint32_t(buffers.size()), buffers.data());
        }
        ASSERT_TRUE(commands.SubmitAndWait());

        std::vector<uint32_t> words(bytes / 4);
        ASSERT_TRUE(target.ReadData(words.data(), bytes, 0));
        for (uint32_t slot = 0; slot < kThreads * kBuffersPerThread; ++slot) {
            // The first and last word of a range together show a fill that is missing, misplaced
            // or too short.
            EXPECT_EQ(words[slot * kWordsPerBuffer], slot + 1 + frame * 100) << "frame " << frame;
            EXPECT_EQ(words[slot * kWordsPerBuffer + kWordsPerBuffer - 1], slot + 1 + frame * 100);
        }
    }
    for (uint32_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(pool.GetAllocatedCount(t, 0), kBuffersPerThread) << "reused, not allocated again";
    }
}

} // namespace
} // namespace Orvek::Testing
