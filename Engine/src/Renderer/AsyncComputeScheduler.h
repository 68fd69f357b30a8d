#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Orvek::Renderer {

class VulkanContext;

/// What one compute submission signals and waits on.
struct ComputeSubmitPlan {
    bool signalComputeFinished = false;
    bool signalTimeline = false;
    bool waitGraphicsToCompute = false;
};

/// Runs compute work on a dedicated compute queue so it overlaps the frame's graphics work.
/// Without a dedicated compute family it stays uninitialised and callers record on the graphics queue.
class AsyncComputeScheduler {
public:
    AsyncComputeScheduler() = default;
    ~AsyncComputeScheduler();
    AsyncComputeScheduler(const AsyncComputeScheduler&) = delete;
    AsyncComputeScheduler& operator=(const AsyncComputeScheduler&) = delete;

    /// Creates pool, command buffers and semaphores on the compute family; false when there is no
    /// dedicated compute queue or a resource cannot be made.
    bool Initialize(VulkanContext* context, uint32_t framesInFlight);
    /// Waits for the device and destroys everything; harmless when not initialised.
    void Shutdown();

    /// Starts a frame: forgets what the previous frame submitted.
    void BeginFrame(uint32_t frameIndex);
    /// Whether work of this type runs asynchronously (false when not initialised).
    bool IsAsyncEnabled(uint8_t workType) const;
    /// The frame's compute command buffer, begun; null when the work must go to the graphics queue.
    VkCommandBuffer BeginComputeWork(uint32_t frameIndex, uint8_t workType);
    /// Ends and submits the buffer begun by BeginComputeWork.
    void SubmitComputeWork(uint32_t frameIndex, bool waitForGraphics, bool signalGraphics);
    /// The semaphore the graphics submission waits on; null unless work was submitted this frame.
    VkSemaphore GetComputeFinishedSemaphore(uint32_t frameIndex) const;
    /// Records the barrier that makes compute results visible to dstStages of a graphics buffer.
    void WaitForComputeResults(VkCommandBuffer commandBuffer, VkPipelineStageFlags dstStages) const;

    bool IsInitialized() const { return initialized; }
    bool IsTimelineActive() const { return timelineActive; }
    uint64_t GetTimelineValue() const { return timelineValue; }
    const std::vector<uint64_t>& GetFrameTimelineValues() const { return frameTimelineValues; }

    /// A separate compute queue exists only when its family differs from the graphics family.
    static bool HasDedicatedComputeQueue(uint32_t graphicsFamily, uint32_t computeFamily);
    /// Type 1 and 2 have their own switch, 0 and 3 share one, any other type never runs asynchronously.
    static bool IsWorkTypeEnabled(uint8_t workType, bool type1, bool type2, bool otherTypes);
    /// The semaphores of a submission from its arguments and the scheduler's state.
    static ComputeSubmitPlan PlanSubmission(bool waitForGraphics, bool signalGraphics, bool graphicsToComputePending,
                                            bool timelineActive);

private:
    bool CreateCommandResources();
    bool CreateSyncResources();
    void DestroyResources();

    VulkanContext* context = nullptr;
    bool initialized = false;
    bool timelineActive = false;
    VkQueue computeQueue = VK_NULL_HANDLE;
    uint32_t computeQueueFamily = UINT32_MAX;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> commandBuffers;
    bool recording = false;
    std::vector<VkSemaphore> computeFinishedSemaphores;
    std::vector<VkSemaphore> graphicsToComputeSemaphores;
    VkSemaphore timelineSemaphore = VK_NULL_HANDLE;
    uint64_t timelineValue = 0;
    std::vector<uint64_t> frameTimelineValues;
    uint32_t currentFrame = 0;
    bool submittedThisFrame = false;
    bool graphicsToComputePending = false;
    uint32_t framesInFlight = 2;
    bool enableWorkType1 = true;
    bool enableWorkType2 = true;
    bool enableOtherWorkTypes = true;
    bool useTimelineSemaphore = true;
};

} // namespace Orvek::Renderer
