/*
 * Turns an image layout change into one recorded vkCmdPipelineBarrier call. The two public
 * functions only choose the subresource range; RecordBarrier fills the structure and records it.
 * The current layout is not tracked here, so the caller must pass the old layout, access masks and
 * stages that match the image's real use.
 */
#include "Renderer/Vulkan/VulkanImageBarriers.h"

namespace Orvek::Renderer {

namespace {

void RecordBarrier(VkCommandBuffer commandBuffer, VkImage image, const VkImageSubresourceRange& range,
                   VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                   VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    // Equal family indices mean no ownership transfer takes place.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

} // namespace

void RecordColorImageBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t baseLevel, uint32_t levelCount,
                             VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                             VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    // Array layer 0 only: baseLevel 2 with levelCount 3 covers mips 2, 3 and 4 and leaves the
    // other levels in their layouts.
    RecordBarrier(commandBuffer, image, {VK_IMAGE_ASPECT_COLOR_BIT, baseLevel, levelCount, 0, 1}, from, to, srcAccess,
                  dstAccess, srcStage, dstStage);
}

void RecordImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                        VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                        VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    RecordBarrier(commandBuffer, image, {aspect, 0, 1, 0, 1}, from, to, srcAccess, dstAccess, srcStage, dstStage);
}

} // namespace Orvek::Renderer
