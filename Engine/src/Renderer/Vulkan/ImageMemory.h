#pragma once

#include <vulkan/vulkan.h>

namespace Orvek::Renderer {

class VulkanContext;

/// Why AllocateImageMemory failed; the caller logs it in its own words.
enum class ImageMemoryResult { Ok, NoMemoryType, AllocateFailed, BindFailed };

/// Allocates memory of the given properties for an image and binds it. On any failure `memory` is left null
/// (memory already allocated is freed); result, when given, receives the failed call's Vulkan result.
ImageMemoryResult AllocateImageMemory(const VulkanContext& context, VkImage image, VkMemoryPropertyFlags properties,
                                      VkDeviceMemory& memory, VkResult* result = nullptr);

} // namespace Orvek::Renderer
