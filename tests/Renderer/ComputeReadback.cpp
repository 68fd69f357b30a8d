/*
 * Brings GPU images back to host memory for the tests and switches the working directory for the
 * length of a scope. ReadComputeImage copies the image into a staging buffer with a one-time
 * command buffer, waits for it and returns the raw bytes, which HalvesToFloats can then widen.
 * CompiledShadersScope saves the current directory on construction and restores it on destruction,
 * so nested scopes must end in reverse order.
 */
#include "Renderer/ComputeReadback.h"

#include <cmath>
#include <cstring>

#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"

namespace Orvek::Testing {

std::vector<uint8_t> ReadComputeImage(Renderer::VulkanContext* context, VkImage image, VkImageLayout layout,
                                      uint32_t width, uint32_t height, uint32_t depth, uint32_t texelBytes)
{
    // The first factor is widened so that the whole product is computed in 64 bits; 32 x 32 x 32
    // texels of 2 bytes give 65536.
    const uint64_t bytes = uint64_t{width} * height * depth * texelBytes;
    Renderer::VulkanBuffer staging(context);
    if (!staging.Create(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        return {};
    }
    Renderer::OneTimeCommands commands(context);
    if (!commands.Begin("test read-back")) {
        return {};
    }
    const VkCommandBuffer cb = commands.GetCommandBuffer();
    // The stage mask makes the copy wait for all earlier work on the queue. The layout passed in
    // must be the image's real one, or its contents may be lost in the transition.
    Renderer::RecordColorImageBarrier(cb, image, 0, 1, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                      VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                                      VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // Row length and image height stay 0, which means tightly packed: texel (x, y, z) lies at
    // index (z * height + y) * width + x.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, depth};
    vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.GetBuffer(), 1, &region);
    // Returns the image to the caller's layout, so the layout its owner keeps track of stays true.
    Renderer::RecordColorImageBarrier(cb, image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout,
                                      VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
                                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    // Waiting for the submission does not by itself make the copied bytes visible to the host;
    // this barrier does.
    VkMemoryBarrier host{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_TRANSFER_WRITE_BIT,
                         VK_ACCESS_HOST_READ_BIT};
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host, 0, nullptr, 0,
                         nullptr);
    if (!commands.SubmitAndWait()) {
        return {};
    }
    std::vector<uint8_t> out(bytes);
    std::memcpy(out.data(), staging.Map(), bytes);
    return out;
}

std::vector<float> HalvesToFloats(const std::vector<uint8_t>& bytes)
{
    // An odd trailing byte is dropped: 5 bytes give 2 values.
    std::vector<float> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        uint16_t half;
        // Copied rather than cast, because a byte pointer carries no promise of 16-bit alignment
        // or type.
        std::memcpy(&half, bytes.data() + 2 * i, 2);
        out[i] = HalfToFloat(half);
    }
    return out;
}

// The macro must not end in a separator: parent_path of "bin/shaders" is "bin", but of
// "bin/shaders/" it is "bin/shaders".
CompiledShadersScope::CompiledShadersScope()
    : CompiledShadersScope(std::filesystem::path(ORVEK_SHADER_DIR).parent_path())
{
}

CompiledShadersScope::CompiledShadersScope(const std::filesystem::path& folder)
    : m_Previous(std::filesystem::current_path())
{
    // m_Previous is already set by the initialiser list, so the old directory is known before it
    // changes.
    std::filesystem::current_path(folder);
}

CompiledShadersScope::~CompiledShadersScope() { std::filesystem::current_path(m_Previous); }

} // namespace Orvek::Testing
