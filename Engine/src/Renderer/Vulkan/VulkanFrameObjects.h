#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Orvek::Renderer {

// The objects each queue user makes for its frames: command pools, primary command buffers and binary
// semaphores. Callers log failures in their own words.

/// Creates a command pool on a queue family; outPool is null unless the result is VK_SUCCESS.
VkResult CreateFamilyCommandPool(VkDevice device, uint32_t queueFamily, VkCommandPoolCreateFlags flags,
                                 VkCommandPool& outPool);
/// Sets outBuffers to count primary buffers from the pool (none asked, none allocated); empty on failure.
VkResult AllocatePrimaryCommandBuffers(VkDevice device, VkCommandPool pool, uint32_t count,
                                       std::vector<VkCommandBuffer>& outBuffers);
/// Begins recording a buffer that is submitted once.
VkResult BeginOneTimeCommandBuffer(VkCommandBuffer commandBuffer);
/// Appends count binary semaphores to ioSemaphores, stopping at the first failure; returns how many it made.
uint32_t CreateBinarySemaphores(VkDevice device, uint32_t count, std::vector<VkSemaphore>& ioSemaphores);
/// Destroys every semaphore in the list and empties it.
void DestroySemaphores(VkDevice device, std::vector<VkSemaphore>& ioSemaphores);

} // namespace Orvek::Renderer
