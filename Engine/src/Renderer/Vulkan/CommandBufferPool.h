#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Orvek::Renderer {

class VulkanContext;

/// Secondary command buffers for worker threads without locks: one command pool per (thread, frame).
/// Each thread uses only its own index; the main thread resets a frame before workers record for it.
class CommandBufferPool {
public:
    CommandBufferPool() = default;
    ~CommandBufferPool();
    CommandBufferPool(const CommandBufferPool&) = delete;
    CommandBufferPool& operator=(const CommandBufferPool&) = delete;

    /// Creates threadCount x framesInFlight transient pools on the graphics family; on failure none remain.
    bool Initialize(VulkanContext* context, uint32_t threadCount, uint32_t framesInFlight);
    /// A secondary command buffer of this thread for this frame (not begun); reused after ResetFrame.
    /// Null when the indices are out of range or the allocation fails.
    VkCommandBuffer Allocate(uint32_t thread, uint32_t frame);
    /// Resets every thread's pool of the frame; its buffers are handed out again from the first.
    void ResetFrame(uint32_t frame);
    /// Resets one thread's pool of the frame, from that thread (the others' pools are untouched).
    void ResetThreadFrame(uint32_t thread, uint32_t frame);
    /// Destroys all pools (which frees their buffers).
    void Shutdown();

    uint32_t GetThreadCount() const { return threadCount; }
    uint32_t GetFramesInFlight() const { return framesInFlight; }
    /// Buffers allocated so far for (thread, frame); for tests and statistics.
    size_t GetAllocatedCount(uint32_t thread, uint32_t frame) const;

private:
    struct BufferList {
        std::vector<VkCommandBuffer> buffers;
        uint32_t nextIndex = 0;
    };

    VulkanContext* context = nullptr;
    uint32_t threadCount = 0;
    uint32_t framesInFlight = 0;
    std::vector<VkCommandPool> pools;
    std::vector<BufferList> bufferLists;
};

} // namespace Orvek::Renderer
