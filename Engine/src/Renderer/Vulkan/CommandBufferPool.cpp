/*
 * Hands out secondary command buffers from a flat array of Vulkan pools, one for each pair of
 * thread and frame, so threads recording at the same time never touch the same pool or list.
 * Allocate walks a per-pool list and grows it when it runs out; resetting a frame rewinds that
 * walk, so buffers are recycled instead of freed. Initialize must succeed before buffers can be
 * had, and Shutdown returns the object to its empty state.
 */
#include "Renderer/Vulkan/CommandBufferPool.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

CommandBufferPool::~CommandBufferPool() { Shutdown(); }

bool CommandBufferPool::Initialize(VulkanContext* inContext, uint32_t inThreadCount, uint32_t inFramesInFlight)
{
    // Must come before the new context is stored, since the old pools belong to the old context's
    // device.
    Shutdown();
    context = inContext;
    threadCount = inThreadCount;
    framesInFlight = inFramesInFlight;
    const uint32_t poolCount = threadCount * framesInFlight;
    pools.assign(poolCount, VK_NULL_HANDLE);
    bufferLists.assign(poolCount, BufferList{});

    VkCommandPoolCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // No per-buffer reset flag is given, so buffers return to their initial state through a reset
    // of the whole pool.
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    info.queueFamilyIndex = context != nullptr ? context->graphicsQueueFamily : 0;
    for (uint32_t i = 0; i < poolCount; ++i) {
        const VkResult result = context != nullptr && context->device != VK_NULL_HANDLE
                                    ? vkCreateCommandPool(context->device, &info, nullptr, &pools[i])
                                    : VK_ERROR_INITIALIZATION_FAILED;
        if (result != VK_SUCCESS) {
            // Cleared so that Shutdown skips this entry and destroys just the pools made before
            // it.
            pools[i] = VK_NULL_HANDLE;
            ORVEK_LOG_ERROR(RENDER, "Failed to create command pool %u: %d", i, static_cast<int>(result));
            Shutdown();
            return false;
        }
    }
    ORVEK_LOG_INFO(RENDER, "CommandBufferPool initialized: %u threads x %u frames = %u pools", threadCount,
                   framesInFlight, poolCount);
    return true;
}

VkCommandBuffer CommandBufferPool::Allocate(uint32_t thread, uint32_t frame)
{
    if (thread >= threadCount || frame >= framesInFlight) {
        return VK_NULL_HANDLE;
    }
    // Frames of one thread lie next to each other: with 2 frames, thread 3 and frame 1 give 1 + 3
    // * 2 = 7.
    const size_t index = size_t(frame) + size_t(thread) * framesInFlight;
    BufferList& list = bufferLists[index];
    if (list.nextIndex < list.buffers.size()) {
        return list.buffers[list.nextIndex++];
    }
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = pools[index];
    info.level = VK_COMMAND_BUFFER_LEVEL_SECONDARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    const VkResult result = vkAllocateCommandBuffers(context->device, &info, &buffer);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate secondary command buffer: %d", static_cast<int>(result));
        return VK_NULL_HANDLE;
    }
    list.buffers.push_back(buffer);
    // Marks the new buffer as handed out, so the next call allocates again until a reset rewinds
    // the index.
    list.nextIndex = static_cast<uint32_t>(list.buffers.size());
    return buffer;
}

void CommandBufferPool::ResetFrame(uint32_t frame)
{
    for (uint32_t t = 0; t < threadCount; ++t) {
        ResetThreadFrame(t, frame);
    }
}

void CommandBufferPool::ResetThreadFrame(uint32_t thread, uint32_t frame)
{
    if (thread >= threadCount || frame >= framesInFlight) {
        return;
    }
    const size_t index = size_t(frame) + size_t(thread) * framesInFlight;
    // The GPU must have finished with every buffer of this pool before this call.
    vkResetCommandPool(context->device, pools[index], 0);
    bufferLists[index].nextIndex = 0;
}

void CommandBufferPool::Shutdown()
{
    if (context != nullptr && context->device != VK_NULL_HANDLE) {
        for (VkCommandPool& pool : pools) {
            if (pool != VK_NULL_HANDLE) {
                vkDestroyCommandPool(context->device, pool, nullptr);
                pool = VK_NULL_HANDLE;
            }
        }
    }
    pools.clear();
    bufferLists.clear();
    // Zero counts make later Allocate and reset calls return early instead of indexing the emptied
    // vectors.
    threadCount = 0;
    framesInFlight = 0;
}

// Counts buffers ever allocated since Initialize, so a reset does not lower it.
size_t CommandBufferPool::GetAllocatedCount(uint32_t thread, uint32_t frame) const
{
    if (thread >= threadCount || frame >= framesInFlight) {
        return 0;
    }
    return bufferLists[size_t(frame) + size_t(thread) * framesInFlight].buffers.size();
}

} // namespace Orvek::Renderer
