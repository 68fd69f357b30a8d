/*
 * Thin wrappers over the Vulkan calls that make and release per-frame objects. A pool comes first,
 * its primary buffers are allocated from it, and each buffer is begun for a single submission.
 * Nothing is stored here: handles go to the caller's variables and lists, and the caller owns
 * them.
 */
#include "Renderer/Vulkan/VulkanFrameObjects.h"

namespace Orvek::Renderer {

VkResult CreateFamilyCommandPool(VkDevice device, uint32_t queueFamily, VkCommandPoolCreateFlags flags,
                                 VkCommandPool& outPool)
{
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = flags;
    info.queueFamilyIndex = queueFamily;
    const VkResult result = vkCreateCommandPool(device, &info, nullptr, &outPool);
    // A failed call leaves a definite null, so the caller can test the handle alone when it cleans
    // up.
    if (result != VK_SUCCESS) {
        outPool = VK_NULL_HANDLE;
    }
    return result;
}

VkResult AllocatePrimaryCommandBuffers(VkDevice device, VkCommandPool pool, uint32_t count,
                                       std::vector<VkCommandBuffer>& outBuffers)
{
    // Handles already in the list are overwritten, not freed; they still belong to the pool they
    // came from.
    outBuffers.assign(count, VK_NULL_HANDLE);
    // Allocating no buffers is not a valid call.
    if (count == 0) {
        return VK_SUCCESS;
    }
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = count;
    const VkResult result = vkAllocateCommandBuffers(device, &info, outBuffers.data());
    if (result != VK_SUCCESS) {
        outBuffers.clear();
    }
    return result;
}

VkResult BeginOneTimeCommandBuffer(VkCommandBuffer commandBuffer)
{
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    return vkBeginCommandBuffer(commandBuffer, &info);
}

// Semaphores made before a failure stay in the list for DestroySemaphores. With two in the list
// and three asked for, a failure on the second leaves three and returns 1.
uint32_t CreateBinarySemaphores(VkDevice device, uint32_t count, std::vector<VkSemaphore>& ioSemaphores)
{
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    for (uint32_t i = 0; i < count; ++i) {
        VkSemaphore semaphore = VK_NULL_HANDLE;
        if (vkCreateSemaphore(device, &info, nullptr, &semaphore) != VK_SUCCESS) {
            return i;
        }
        ioSemaphores.push_back(semaphore);
    }
    return count;
}

void DestroySemaphores(VkDevice device, std::vector<VkSemaphore>& ioSemaphores)
{
    // No pending submission may still use these semaphores.
    for (VkSemaphore semaphore : ioSemaphores) {
        vkDestroySemaphore(device, semaphore, nullptr);
    }
    ioSemaphores.clear();
}

} // namespace Orvek::Renderer
