/*
 * Records the GPU copy of a colour image into a buffer, and separately reorders the bytes read
 * back into RGBA. The two halves meet in the caller, which submits the commands, waits for them
 * and maps the buffer before converting.
 */
#include "Renderer/Vulkan/ImageReadback.h"

#include <utility>

namespace Orvek::Renderer {
namespace {

bool IsBGRA8(VkFormat format) { return format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB; }

bool IsRGBA8(VkFormat format) { return format == VK_FORMAT_R8G8B8A8_UNORM || format == VK_FORMAT_R8G8B8A8_SRGB; }

} // namespace

void RecordImageToBufferCopy(VkCommandBuffer commandBuffer, VkImage image, VkExtent2D extent, VkBuffer buffer)
{
    VkBufferImageCopy region{};
    // Colour aspect, mip level 0, and one array layer starting at layer 0. The zeroed row length
    // and image height mean tight packing, so a 64x32 image of 4-byte texels needs 8192 bytes.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);

    // A fence wait only covers device accesses; host reads need the copy's writes made visible to them.
    VkBufferMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.offset = 0;
    barrier.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &barrier, 0, nullptr);
}

bool IsRGBA8Convertible(VkFormat format) { return IsBGRA8(format) || IsRGBA8(format); }

std::vector<uint8_t> ConvertToRGBA8(const uint8_t* texels, size_t texelCount, VkFormat format)
{
    if (!IsRGBA8Convertible(format) || texels == nullptr) {
        return {};
    }
    // texels must hold texelCount * 4 readable bytes; the copy leaves the source untouched.
    std::vector<uint8_t> pixels(texels, texels + texelCount * 4);
    // BGRA and RGBA differ only in the first and third byte: 10,20,30,255 becomes 30,20,10,255.
    if (IsBGRA8(format)) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            std::swap(pixels[i + 0], pixels[i + 2]);
        }
    }
    return pixels;
}

} // namespace Orvek::Renderer
