/*
 * Runs a short batch of commands on the graphics queue and blocks until it is done. Begin creates
 * a pool and a recording buffer, the caller records through GetCommandBuffer, and SubmitAndWait
 * submits and tears both down. The destructor covers the paths that leave before SubmitAndWait.
 */
#include "Renderer/Vulkan/OneTimeCommands.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanFrameObjects.h"

namespace Orvek::Renderer {

OneTimeCommands::OneTimeCommands(VulkanContext* context) : m_Context(context) {}

OneTimeCommands::~OneTimeCommands()
{
    if (m_Pool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(m_Context->device, m_Pool, nullptr);
    }
}

bool OneTimeCommands::Begin(const char* what)
{
    // Only the pointer is kept, so the text must stay alive until SubmitAndWait has returned.
    m_What = what;
    // m_Pool is overwritten here, so a second Begin has to come after SubmitAndWait, which
    // destroys the previous pool.
    if (CreateFamilyCommandPool(m_Context->device, m_Context->graphicsQueueFamily, VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
                                m_Pool) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create temp command pool for %s", what);
        return false;
    }
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = m_Pool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(m_Context->device, &allocInfo, &m_CommandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate command buffer for %s", what);
        // A null buffer is what makes a later SubmitAndWait return false without touching the
        // queue.
        m_CommandBuffer = VK_NULL_HANDLE;
        return false;
    }
    if (BeginOneTimeCommandBuffer(m_CommandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to begin command buffer for %s", what);
        return false;
    }
    return true;
}

bool OneTimeCommands::SubmitAndWait()
{
    if (m_CommandBuffer == VK_NULL_HANDLE) {
        return false;
    }
    bool ok = vkEndCommandBuffer(m_CommandBuffer) == VK_SUCCESS;
    if (ok) {
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &m_CommandBuffer;
        ok = vkQueueSubmit(m_Context->graphicsQueue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS;
    }
    if (!ok) {
        ORVEK_LOG_ERROR(RENDER, "Failed to submit %s command buffer", m_What);
    } else {
        // No fence is used: the wait covers all work on the graphics queue, not just this batch.
        // It has to precede the pool's destruction, since a pending command buffer must not be
        // freed.
        vkQueueWaitIdle(m_Context->graphicsQueue);
    }
    // Destroying the pool frees its command buffer. Nulling both handles keeps the destructor from
    // destroying the pool twice and lets Begin be called again.
    vkDestroyCommandPool(m_Context->device, m_Pool, nullptr);
    m_Pool = VK_NULL_HANDLE;
    m_CommandBuffer = VK_NULL_HANDLE;
    return ok;
}

} // namespace Orvek::Renderer
