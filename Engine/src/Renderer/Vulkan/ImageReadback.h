#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvek::Renderer {

// Copying a colour image out to the host and turning its texels into RGBA bytes, shared by the render
// target's read-back and the renderer's frame capture.

/// Records the copy of a single-level colour image, already in VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, into a
/// tightly packed buffer (rows top to bottom), and makes the copied bytes readable by the host once the
/// submission has finished.
void RecordImageToBufferCopy(VkCommandBuffer commandBuffer, VkImage image, VkExtent2D extent, VkBuffer buffer);

/// Whether ConvertToRGBA8 reads this format: 8-bit BGRA or RGBA, UNORM or SRGB.
bool IsRGBA8Convertible(VkFormat format);

/// Tightly packed 4-byte texels of format as R,G,B,A bytes (stored values, no colour-space conversion);
/// empty for a format that IsRGBA8Convertible refuses.
std::vector<uint8_t> ConvertToRGBA8(const uint8_t* texels, size_t texelCount, VkFormat format);

} // namespace Orvek::Renderer
