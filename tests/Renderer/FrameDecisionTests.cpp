/*
 * Checks the decisions a frame rests on by passing literal inputs to static and free functions, so
 * the tests create no Vulkan device. They cover how a VkResult becomes an action at each frame
 * stage, when async compute may run and what its submission signals or waits for, how raw
 * timestamps turn into times, and how a bindless table is sized. The larger cases are tables whose
 * rows hold inputs first and expected outputs after them, fed through one loop. The one object
 * built here is a scheduler without a context, which has to refuse work quietly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Renderer/AsyncComputeScheduler.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/FrameResult.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Support/LogCapture.h"

namespace Orvek::Renderer {
namespace {

// One row of the table: stage, result and resizePending are the arguments, the rest is the
// expected action. A null message means that nothing is logged.
struct ResultCase {
    FrameStage stage;
    VkResult result;
    bool resizePending;
    bool proceed;
    bool deviceLost;
    bool rebuild;
    FrameLogLevel level;
    const char* message;
};

// The stage matters as much as the result. An out-of-date swapchain stops the frame at Acquire,
// where there is no image to draw into, but at Present the frame's work is already submitted, so
// it proceeds and rebuilds. VK_SUBOPTIMAL_KHR asks for a rebuild at Present but not at Acquire,
// where the image is still usable.
TEST(FrameResultTest, EveryStageAndResultHasItsAction)
{
    using enum FrameStage;
    // A pending resize turns a successful present into a rebuild, but a lost device outranks it:
    // that row keeps rebuild false even with resizePending set.
    const ResultCase cases[] = {
        {Acquire, VK_SUCCESS, false, true, false, false, FrameLogLevel::None, nullptr},
        {Acquire, VK_SUBOPTIMAL_KHR, false, true, false, false, FrameLogLevel::None, nullptr},
        {Acquire, VK_ERROR_OUT_OF_DATE_KHR, false, false, false, true, FrameLogLevel::None, nullptr},
        {Acquire, VK_ERROR_DEVICE_LOST, false, false, true, false, FrameLogLevel::Fatal,
         "Vulkan device lost during image acquisition"},
        {Acquire, VK_ERROR_SURFACE_LOST_KHR, false, false, true, false, FrameLogLevel::Fatal,
         "Vulkan surface lost (recovery requires surface recreation)"},
        {Acquire, VK_TIMEOUT, false, false, false, false, FrameLogLevel::Error,
         "Failed to acquire swapchain image: %d"},
        {Submit, VK_SUCCESS, false, true, false, false, FrameLogLevel::None, nullptr},
        {Submit, VK_ERROR_DEVICE_LOST, false, false, true, false, FrameLogLevel::Fatal,
         "Vulkan device lost during queue submit"},
        {Submit, VK_ERROR_OUT_OF_HOST_MEMORY, false, false, true, false, FrameLogLevel::Error,
         "Failed to submit draw command buffer: %d"},
        {Present, VK_SUCCESS, false, true, false, false, FrameLogLevel::None, nullptr},
        {Present, VK_SUCCESS, true, true, false, true, FrameLogLevel::None, nullptr},
        {Present, VK_SUBOPTIMAL_KHR, false, true, false, true, FrameLogLevel::None, nullptr},
        {Present, VK_ERROR_OUT_OF_DATE_KHR, false, true, false, true, FrameLogLevel::None, nullptr},
        {Present, VK_ERROR_DEVICE_LOST, false, true, true, false, FrameLogLevel::Fatal,
         "Vulkan device lost during present"},
        {Present, VK_ERROR_DEVICE_LOST, true, true, true, false, FrameLogLevel::Fatal,
         "Vulkan device lost during present"},
        {Present, VK_ERROR_SURFACE_LOST_KHR, false, true, false, false, FrameLogLevel::Error,
         "Failed to present swapchain image: %d"},
        {ComputeSubmit, VK_SUCCESS, false, true, false, false, FrameLogLevel::None, nullptr},
        {ComputeSubmit, VK_ERROR_DEVICE_LOST, false, false, true, false, FrameLogLevel::Fatal,
         "Vulkan device lost during compute submit"},
        {ComputeSubmit, VK_ERROR_OUT_OF_DEVICE_MEMORY, false, false, false, false, FrameLogLevel::Error,
         "Failed to submit compute command buffer: %d"},
    };
    for (const ResultCase& c : cases) {
        const FrameResultAction action = ClassifyFrameResult(c.stage, c.result, c.resizePending);
        SCOPED_TRACE(testing::Message() << "stage " << int(c.stage) << " result " << int(c.result));
        EXPECT_EQ(action.proceed, c.proceed);
        EXPECT_EQ(action.markDeviceLost, c.deviceLost);
        EXPECT_EQ(action.rebuildSwapchain, c.rebuild);
        EXPECT_EQ(action.logLevel, c.level);
        // Null is mapped to an empty string on both sides because building a std::string from a
        // null pointer is undefined behaviour.
        EXPECT_EQ(std::string(action.message ? action.message : ""), std::string(c.message ? c.message : ""));
    }
}

TEST(AsyncComputeDecisionTest, DedicatedQueueOnlyWhenFamiliesDiffer)
{
    EXPECT_FALSE(AsyncComputeScheduler::HasDedicatedComputeQueue(0, 0));
    // Being different is not enough: UINT32_MAX differs from family 0 and still doesn't count as a
    // dedicated queue.
    EXPECT_FALSE(AsyncComputeScheduler::HasDedicatedComputeQueue(0, UINT32_MAX));
    EXPECT_TRUE(AsyncComputeScheduler::HasDedicatedComputeQueue(0, 2));
}

// Type 1 follows the first switch, type 2 the second, and types 0 and 3 share the third. Types 4
// to 7 stay off even with every switch on.
TEST(AsyncComputeDecisionTest, WorkTypesFollowTheirSwitches)
{
    for (uint8_t type = 0; type < 8; ++type) {
        const bool allOn = AsyncComputeScheduler::IsWorkTypeEnabled(type, true, true, true);
        EXPECT_EQ(allOn, type <= 3) << int(type);
    }
    EXPECT_FALSE(AsyncComputeScheduler::IsWorkTypeEnabled(1, false, true, true));
    EXPECT_TRUE(AsyncComputeScheduler::IsWorkTypeEnabled(1, true, false, false));
    EXPECT_FALSE(AsyncComputeScheduler::IsWorkTypeEnabled(2, true, false, true));
    EXPECT_FALSE(AsyncComputeScheduler::IsWorkTypeEnabled(0, true, true, false));
    EXPECT_FALSE(AsyncComputeScheduler::IsWorkTypeEnabled(3, true, true, false));
}

// Both signals need signalGraphics, and the timeline signal also needs the timeline flag. The one
// row that waits both asks for it and has a signal pending; a wait on a binary semaphore that
// nothing signals would never end.
TEST(AsyncComputeDecisionTest, SubmissionPlans)
{
    struct Case {
        bool waitForGraphics, signalGraphics, pending, timeline;
        bool signalCompute, signalTimeline, waitG2C;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, false},
        {true, false, true, true, false, false, false}, // nothing signalled, nothing waited
        {false, true, false, false, true, false, false},
        {false, true, false, true, true, true, false},
        {true, true, false, true, true, true, false}, // nothing pending: no wait
        {true, true, true, false, true, false, true},
        {false, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        const ComputeSubmitPlan plan =
            AsyncComputeScheduler::PlanSubmission(c.waitForGraphics, c.signalGraphics, c.pending, c.timeline);
        EXPECT_EQ(plan.signalComputeFinished, c.signalCompute);
        EXPECT_EQ(plan.signalTimeline, c.signalTimeline);
        EXPECT_EQ(plan.waitGraphicsToCompute, c.waitG2C);
    }
}

TEST(AsyncComputeDecisionTest, UninitialisedSchedulerRunsNothing)
{
    AsyncComputeScheduler scheduler;
    EXPECT_FALSE(scheduler.Initialize(nullptr, 2));
    EXPECT_FALSE(scheduler.IsAsyncEnabled(1));
    EXPECT_EQ(scheduler.BeginComputeWork(0, 1), VK_NULL_HANDLE);
    // This call returns nothing to check. It must simply come back without a recorded command
    // buffer and leave the semaphore null.
    scheduler.SubmitComputeWork(0, false, true);
    EXPECT_EQ(scheduler.GetComputeFinishedSemaphore(0), VK_NULL_HANDLE);
}

TEST(GpuTimingTest, OnlyPairsWithBothTimestampsAvailableChange)
{
    // (value, availability) per query; pair 0 complete, pair 1 end missing, pair 2 reversed, pair 3 unwritten.
    uint64_t results[VulkanRenderer::kTimestampQueries * 2] = {
        1000, 1, 3000, 1, //
        5000, 1, 9000, 0, //
        7000, 1, 6000, 1, //
        0,    0, 0,    0,
    };
    // 9.0 marks a time that was not written, which tells a pair left alone from one set to zero.
    float times[VulkanRenderer::kTimerPairs] = {9.0f, 9.0f, 9.0f, 9.0f};
    // The period is 1000 ns per tick, so pair 0 gives (3000 - 1000) * 1000 ns = 2 ms. Pair 2 ends
    // before it starts; an unsigned subtraction would wrap to a huge time, so 0 is expected.
    VulkanRenderer::ComputeGpuTimes(results, 1000.0f, times);
    EXPECT_FLOAT_EQ(times[0], 2.0f);
    EXPECT_FLOAT_EQ(times[1], 9.0f);
    EXPECT_FLOAT_EQ(times[2], 0.0f);
    EXPECT_FLOAT_EQ(times[3], 9.0f);
}

// A limit of 0 is ignored rather than taken as the minimum: {500000, 4096, 0} gives 4096, and {0,
// 0} leaves the requested 16384.
TEST(BindlessCapacityTest, LowersToTheSmallestDeviceLimit)
{
    EXPECT_EQ(BindlessResourceManager::ChooseCapacity(16384, {1000000, 1000000}), 16384u);
    EXPECT_EQ(BindlessResourceManager::ChooseCapacity(16384, {500000, 4096, 0}), 4096u);
    EXPECT_EQ(BindlessResourceManager::ChooseCapacity(16384, {0, 0}), 16384u);
}

} // namespace
} // namespace Orvek::Renderer
