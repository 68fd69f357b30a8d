/*
 * Copies mip level 0 of one image layer into a buffer and returns the bytes. The layer moves from
 * shader-read to transfer-source layout, is copied and moves back, all in one command buffer. The
 * buffer is read only after the submit has been waited for, and each failing step returns an empty
 * vector.
 */
#include "Support/CubeFaceReadback.h"

#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Testing {

namespace {

// Only mip 0 of this one layer changes layout; from must match the layout it is really in. Waiting
// on all commands at both ends lets the same helper serve before and after the copy.
void LayerBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t layer, VkImageLayout from, VkImageLayout to,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1};
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

} // namespace

std::vector<uint8_t> ReadImageLayer(Renderer::VulkanContext* context, VkImage image, uint32_t size, uint32_t layer)
{
    // Widened to 64 bits before multiplying; a size of 256 gives 262144 bytes.
    const uint64_t bytes = uint64_t{size} * size * 4;
    Renderer::VulkanBuffer buffer(context);
    if (image == VK_NULL_HANDLE || !buffer.Create(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        return {};
    }
    Renderer::OneTimeCommands commands(context);
    if (!commands.Begin("test layer read-back")) {
        return {};
    }
    const VkCommandBuffer commandBuffer = commands.GetCommandBuffer();
    LayerBarrier(commandBuffer, image, layer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    // Buffer row length and image height stay 0, which Vulkan reads as tightly packed rows.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
    copy.imageExtent = {size, size, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.GetBuffer(), 1, &copy);
    LayerBarrier(commandBuffer, image, layer, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT);
    if (!commands.SubmitAndWait()) {
        return {};
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
    if (!buffer.ReadData(pixels.data(), bytes, 0)) {
        return {};
    }
    return pixels;
}

} // namespace Orvek::Testing
