/*
 * Records and submits compute work on a separate queue family, with one command buffer and one
 * finished semaphore per frame index. A frame goes through Begin, recording into the buffer from
 * Get, End and Submit; after a successful Submit the caller calls MarkSubmitted.
 * TakeFinishedSemaphore then hands the semaphore over for the graphics submission to wait on. The
 * recording and submitted flags are single values shared by all frame indices, so one frame is
 * handled at a time.
 */
#include "Renderer/Vulkan/VulkanComputeCommands.h"

#include "Logging/Logger.h"
#include "Renderer/AsyncComputeScheduler.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanFrameObjects.h"

namespace Orvek::Renderer {

// A false result leaves no pool behind, and the other methods use the null pool or empty lists as
// their sign to do nothing.
bool VulkanComputeCommands::Create(VulkanContext* context, uint32_t framesInFlight)
{
    if (!AsyncComputeScheduler::HasDedicatedComputeQueue(context->graphicsQueueFamily, context->computeQueueFamily)) {
        ORVEK_LOG_INFO(RENDER, "No dedicated compute queue — compute work uses graphics queue");
        return false;
    }
    const VkDevice device = context->device;
    // The reset flag is required because Begin resets command buffers one by one instead of
    // resetting the whole pool.
    if (CreateFamilyCommandPool(device, context->computeQueueFamily, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                m_Pool) != VK_SUCCESS) {
        ORVEK_LOG_WARN(RENDER, "Failed to create compute command pool");
        return false;
    }
    if (AllocatePrimaryCommandBuffers(device, m_Pool, framesInFlight, m_Buffers) != VK_SUCCESS) {
        ORVEK_LOG_WARN(RENDER, "Failed to allocate compute command buffers");
        Destroy(device);
        return false;
    }
    // The count made is also the index of the first semaphore that failed: with 3 frames and a
    // result of 1, semaphore 1 is reported.
    if (const uint32_t made = CreateBinarySemaphores(device, framesInFlight, m_FinishedSemaphores);
        made < framesInFlight) {
        ORVEK_LOG_WARN(RENDER, "Failed to create compute semaphore %u", made);
        Destroy(device);
        return false;
    }
    if (const uint32_t made = CreateBinarySemaphores(device, framesInFlight, m_GraphicsToComputeSemaphores);
        made < framesInFlight) {
        ORVEK_LOG_WARN(RENDER, "Failed to create graphics→compute semaphore %u", made);
        Destroy(device);
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Async compute resources initialized (queue family %u)", context->computeQueueFamily);
    return true;
}

void VulkanComputeCommands::Destroy(VkDevice device)
{
    if (device == VK_NULL_HANDLE) {
        return;
    }
    DestroySemaphores(device, m_FinishedSemaphores);
    DestroySemaphores(device, m_GraphicsToComputeSemaphores);
    // Destroying the pool frees its command buffers, so the list only has to be emptied.
    m_Buffers.clear();
    if (m_Pool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device, m_Pool, nullptr);
        m_Pool = VK_NULL_HANDLE;
    }
    m_Recording = false;
    m_Submitted = false;
}

// The GPU must have finished with this frame's buffer before the call, since a pending command
// buffer may not be reset.
bool VulkanComputeCommands::Begin(uint32_t frame)
{
    if (m_Pool == VK_NULL_HANDLE || frame >= m_Buffers.size()) {
        return false;
    }
    VkCommandBuffer commandBuffer = m_Buffers[frame];
    vkResetCommandBuffer(commandBuffer, 0);
    if (BeginOneTimeCommandBuffer(commandBuffer) != VK_SUCCESS) {
        return false;
    }
    m_Recording = true;
    return true;
}

VkCommandBuffer VulkanComputeCommands::Get(uint32_t frame) const
{
    return m_Pool != VK_NULL_HANDLE && frame < m_Buffers.size() ? m_Buffers[frame] : VK_NULL_HANDLE;
}

void VulkanComputeCommands::End(uint32_t frame)
{
    if (m_Pool == VK_NULL_HANDLE || !m_Recording || frame >= m_Buffers.size()) {
        return;
    }
    vkEndCommandBuffer(m_Buffers[frame]);
    m_Recording = false;
}

VkResult VulkanComputeCommands::Submit(VkQueue queue, uint32_t frame) const
{
    if (m_Pool == VK_NULL_HANDLE || frame >= m_Buffers.size()) {
        return VK_NOT_READY;
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &m_Buffers[frame];
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &m_FinishedSemaphores[frame];
    // No fence is passed, so the finished semaphore is the only completion signal of this
    // submission.
    return vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
}

VkSemaphore VulkanComputeCommands::TakeFinishedSemaphore(uint32_t frame)
{
    if (!m_Submitted || frame >= m_FinishedSemaphores.size()) {
        return VK_NULL_HANDLE;
    }
    // Cleared so that the semaphore is handed out once per submission; a binary semaphore allows
    // one wait for each signal.
    m_Submitted = false;
    return m_FinishedSemaphores[frame];
}

} // namespace Orvek::Renderer
