/*
 * Records compute command buffers and submits them to a queue family separate from graphics, tying
 * the two queues together with semaphores. Initialize must succeed first; without a separate
 * family it returns false, and the recording and submission calls do nothing. Within a frame the
 * order is BeginFrame, BeginComputeWork, the caller's own commands, then SubmitComputeWork, after
 * which the finished semaphore can be fetched for the graphics side. Command buffers and binary
 * semaphores exist once for each frame in flight and are picked by frame index, while the
 * recording and submission flags are shared by all frames.
 */
#include "Renderer/AsyncComputeScheduler.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanFrameObjects.h"

namespace Orvek::Renderer {

AsyncComputeScheduler::~AsyncComputeScheduler() { Shutdown(); }

bool AsyncComputeScheduler::HasDedicatedComputeQueue(uint32_t graphicsFamily, uint32_t computeFamily)
{
    // UINT32_MAX stands for no compute family. Graphics 0 with compute 2 gives true; 0 with 0
    // gives false, as both would share one family.
    return computeFamily != UINT32_MAX && computeFamily != graphicsFamily;
}

bool AsyncComputeScheduler::IsWorkTypeEnabled(uint8_t workType, bool type1, bool type2, bool otherTypes)
{
    switch (workType) {
    case 1: return type1;
    case 2: return type2;
    case 0:
    case 3: return otherTypes;
    default: return false;
    }
}

ComputeSubmitPlan AsyncComputeScheduler::PlanSubmission(bool waitForGraphics, bool signalGraphics,
                                                        bool graphicsToComputePending, bool timelineActive)
{
    ComputeSubmitPlan plan;
    // A submission that does not signal graphics uses no semaphores at all, whatever the other
    // arguments say.
    if (!signalGraphics) {
        return plan;
    }
    plan.signalComputeFinished = true;
    plan.signalTimeline = timelineActive;
    // The wait needs a pending signal: waiting on a binary semaphore that nothing signals would
    // stall the queue.
    plan.waitGraphicsToCompute = waitForGraphics && graphicsToComputePending;
    return plan;
}

bool AsyncComputeScheduler::Initialize(VulkanContext* inContext, uint32_t inFramesInFlight)
{
    if (inContext == nullptr) {
        return false;
    }
    context = inContext;
    framesInFlight = inFramesInFlight;
    if (!HasDedicatedComputeQueue(context->graphicsQueueFamily, context->computeQueueFamily)) {
        ORVEK_LOG_INFO(RENDER, "AsyncComputeScheduler: No dedicated compute queue — async compute disabled");
        initialized = false;
        return false;
    }
    computeQueue = context->computeQueue;
    computeQueueFamily = context->computeQueueFamily;
    if (computeQueue == VK_NULL_HANDLE) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Compute queue is VK_NULL_HANDLE");
        return false;
    }
    if (!CreateCommandResources()) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Failed to create command resources");
        return false;
    }
    if (!CreateSyncResources()) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Failed to create sync resources");
        // CreateSyncResources may stop halfway, so what it made is freed together with the command
        // pool. CreateCommandResources cleans up after itself, so the branch above has nothing to
        // free.
        DestroyResources();
        return false;
    }
    initialized = true;
    ORVEK_LOG_INFO(RENDER, "AsyncComputeScheduler initialized (queue family %u, timeline=%s)", computeQueueFamily,
                   timelineActive ? "yes" : "no");
    return true;
}

bool AsyncComputeScheduler::CreateCommandResources()
{
    if (CreateFamilyCommandPool(context->device, computeQueueFamily, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                commandPool) != VK_SUCCESS) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Failed to create compute command pool");
        return false;
    }
    if (AllocatePrimaryCommandBuffers(context->device, commandPool, framesInFlight, commandBuffers) != VK_SUCCESS) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Failed to allocate compute command buffers");
        vkDestroyCommandPool(context->device, commandPool, nullptr);
        commandPool = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

bool AsyncComputeScheduler::CreateSyncResources()
{
    // A timeline semaphore is only legal when the device enabled the feature.
    if (useTimelineSemaphore && context->supportsTimelineSemaphore) {
        VkSemaphoreTypeCreateInfo typeInfo{};
        typeInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
        typeInfo.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
        typeInfo.initialValue = 0;
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        info.pNext = &typeInfo;
        if (vkCreateSemaphore(context->device, &info, nullptr, &timelineSemaphore) == VK_SUCCESS) {
            timelineActive = true;
            // Starts level with the semaphore's initial value, so the first signalled value is 1;
            // Vulkan requires each new value to be greater than the current one.
            timelineValue = 0;
            frameTimelineValues.assign(framesInFlight, 0);
            ORVEK_LOG_INFO(RENDER, "AsyncComputeScheduler: Timeline semaphore created");
        } else {
            // Failing here is not fatal: the binary semaphores below are created in either case,
            // and submission plans then leave the timeline out.
            timelineSemaphore = VK_NULL_HANDLE;
            timelineActive = false;
        }
    }
    if (useTimelineSemaphore && !timelineActive) {
        ORVEK_LOG_INFO(RENDER, "AsyncComputeScheduler: Timeline semaphore not supported, using binary");
    }

    // The number made is also the index of the one that failed: 2 of 3 means that semaphore 2 is
    // missing.
    if (const uint32_t made = CreateBinarySemaphores(context->device, framesInFlight, computeFinishedSemaphores);
        made < framesInFlight) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Failed to create compute finished semaphore %u", made);
        return false;
    }
    if (const uint32_t made = CreateBinarySemaphores(context->device, framesInFlight, graphicsToComputeSemaphores);
        made < framesInFlight) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Failed to create g2c semaphore %u", made);
        return false;
    }
    return true;
}

void AsyncComputeScheduler::DestroyResources()
{
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        return;
    }
    // The GPU may still be using the semaphores and command buffers, and Vulkan forbids destroying
    // them until that work has finished.
    vkDeviceWaitIdle(context->device);
    if (timelineSemaphore != VK_NULL_HANDLE) {
        vkDestroySemaphore(context->device, timelineSemaphore, nullptr);
        timelineSemaphore = VK_NULL_HANDLE;
    }
    DestroySemaphores(context->device, computeFinishedSemaphores);
    DestroySemaphores(context->device, graphicsToComputeSemaphores);
    commandBuffers.clear();
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(context->device, commandPool, nullptr);
        commandPool = VK_NULL_HANDLE;
    }
    frameTimelineValues.clear();
    timelineActive = false;
}

void AsyncComputeScheduler::Shutdown()
{
    if (!initialized) {
        return;
    }
    DestroyResources();
    initialized = false;
    context = nullptr;
}

void AsyncComputeScheduler::BeginFrame(uint32_t frameIndex)
{
    currentFrame = frameIndex;
    // Without this, GetComputeFinishedSemaphore could hand out a semaphore on the strength of work
    // submitted in an earlier frame.
    submittedThisFrame = false;
    graphicsToComputePending = false;
    recording = false;
}

bool AsyncComputeScheduler::IsAsyncEnabled(uint8_t workType) const
{
    return initialized && IsWorkTypeEnabled(workType, enableWorkType1, enableWorkType2, enableOtherWorkTypes);
}

VkCommandBuffer AsyncComputeScheduler::BeginComputeWork(uint32_t frameIndex, uint8_t workType)
{
    if (!initialized) {
        return VK_NULL_HANDLE;
    }
    // One recording at a time, across all frame indices; SubmitComputeWork or the next BeginFrame
    // clears the flag.
    if (recording) {
        ORVEK_LOG_WARN(RENDER, "AsyncComputeScheduler: Already recording compute work");
        return VK_NULL_HANDLE;
    }
    if (frameIndex >= commandBuffers.size() || !IsAsyncEnabled(workType)) {
        return VK_NULL_HANDLE;
    }
    VkCommandBuffer commandBuffer = commandBuffers[frameIndex];
    // The buffer must no longer be pending on the GPU. Nothing here waits for that, so the
    // caller's frame pacing has to guarantee it before an index is used again.
    vkResetCommandBuffer(commandBuffer, 0);
    if (BeginOneTimeCommandBuffer(commandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "AsyncComputeScheduler: Failed to begin compute command buffer");
        return VK_NULL_HANDLE;
    }
    recording = true;
    return commandBuffer;
}

void AsyncComputeScheduler::SubmitComputeWork(uint32_t frameIndex, bool waitForGraphics, bool signalGraphics)
{
    if (!initialized || !recording || frameIndex >= commandBuffers.size()) {
        return;
    }
    // The index must be the one given to BeginComputeWork, since the buffer in that slot is the
    // one ended and submitted.
    VkCommandBuffer commandBuffer = commandBuffers[frameIndex];
    vkEndCommandBuffer(commandBuffer);
    recording = false;

    const ComputeSubmitPlan plan =
        PlanSubmission(waitForGraphics, signalGraphics, graphicsToComputePending, timelineActive);

    // Parallel arrays: signalValues[i] belongs to signals[i]. With both signals planned and
    // timelineValue at 4, slot 0 gets the binary semaphore with value 0, which Vulkan ignores, and
    // slot 1 the timeline semaphore with value 5.
    VkSemaphore signals[2] = {};
    uint64_t signalValues[2] = {0, 0};
    uint32_t signalCount = 0;
    if (plan.signalComputeFinished) {
        signals[signalCount++] = computeFinishedSemaphores[frameIndex];
    }
    if (plan.signalTimeline) {
        timelineValue += 1;
        frameTimelineValues[frameIndex] = timelineValue;
        signalValues[signalCount] = timelineValue;
        signals[signalCount++] = timelineSemaphore;
    }
    VkSemaphore waitSemaphore = VK_NULL_HANDLE;
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    const uint64_t waitValue = 0;
    if (plan.waitGraphicsToCompute) {
        waitSemaphore = graphicsToComputeSemaphores[frameIndex];
        // One signal satisfies one wait, so a second submission in this frame must not wait on it
        // again.
        graphicsToComputePending = false;
    }

    VkTimelineSemaphoreSubmitInfo timelineInfo{};

    timelineInfo.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    submit.signalSemaphoreCount = signalCount;
    submit.pSignalSemaphores = signals;
    if (waitSemaphore != VK_NULL_HANDLE) {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &waitSemaphore;
        submit.pWaitDstStageMask = &waitStage;
    }
    // Once a timeline semaphore takes part, Vulkan wants value counts equal to the semaphore
    // counts, binary ones included. Otherwise the structure stays unchained.
    if (plan.signalTimeline) {
        timelineInfo.signalSemaphoreValueCount = signalCount;
        timelineInfo.pSignalSemaphoreValues = signalValues;
        timelineInfo.waitSemaphoreValueCount = submit.waitSemaphoreCount;
        timelineInfo.pWaitSemaphoreValues = &waitValue;
        submit.pNext = &timelineInfo;
    }
    const VkResult result = vkQueueSubmit(computeQueue, 1, &submit, VK_NULL_HANDLE);
    if (result == VK_ERROR_DEVICE_LOST && signalGraphics) {
        ORVEK_LOG_FATAL(RENDER, "Device lost during async compute submit");
        return;
    }
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "AsyncComputeScheduler: Failed to submit compute work: %d", static_cast<int>(result));
        return;
    }
    submittedThisFrame = true;
}

VkSemaphore AsyncComputeScheduler::GetComputeFinishedSemaphore(uint32_t frameIndex) const
{
    // Null until a submission has succeeded since BeginFrame, so a frame without compute work
    // gives graphics nothing to wait on.
    if (!submittedThisFrame || frameIndex >= computeFinishedSemaphores.size()) {
        return VK_NULL_HANDLE;
    }
    return computeFinishedSemaphores[frameIndex];
}

void AsyncComputeScheduler::WaitForComputeResults(VkCommandBuffer commandBuffer, VkPipelineStageFlags dstStages) const
{
    if (!submittedThisFrame) {
        return;
    }
    // This records a barrier and does not block the CPU. It makes shader writes visible to
    // indirect command reads and shader reads, so dstStages must include stages that support both
    // kinds of read, as Vulkan requires.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, dstStages, 0, 1, &barrier, 0, nullptr, 0,
                         nullptr);
}

} // namespace Orvek::Renderer
