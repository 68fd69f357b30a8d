#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Orvek::Renderer {
class VulkanContext;
}

namespace Orvek::Testing {

/// One layer of a shader-readable RGBA8 image of size x size, read back as tightly packed bytes (the image is
/// left shader-readable); empty on failure. Synchronous.
std::vector<uint8_t> ReadImageLayer(Renderer::VulkanContext* context, VkImage image, uint32_t size, uint32_t layer);

} // namespace Orvek::Testing
