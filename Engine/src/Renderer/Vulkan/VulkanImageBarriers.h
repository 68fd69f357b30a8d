#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Orvek::Renderer {

/// Records a layout change of mip levels [baseLevel, baseLevel + levelCount) of a single-layer colour image,
/// with no queue family transfer.
void RecordColorImageBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t baseLevel, uint32_t levelCount,
                             VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                             VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage);
/// The same for the first mip level of a single-layer image of any aspect (depth, say).
void RecordImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                        VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                        VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage);

} // namespace Orvek::Renderer
