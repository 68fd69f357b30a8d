#pragma once

#include <vulkan/vulkan.h>

#include <initializer_list>

namespace Orvek::Renderer {

class VulkanContext;

/// An image a compute pass writes (general layout) and later passes sample (shader-read-only).
struct ComputeImageState {
    VkImage image = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED; ///< the layout its last recorded barrier left it in
};

/// Clears each image to zero once, synchronously, and leaves it in finalLayout (general or shader-read-only):
/// a freshly made image is undefined, which no descriptor may name. The images need transfer-destination
/// usage. False (logged by what) when the commands cannot run.
bool ClearComputeImages(VulkanContext* context, std::initializer_list<ComputeImageState*> images,
                        VkImageLayout finalLayout, const char* what);

/// Records the move of state's image to layout after the given stages' work, before the compute stage's;
/// nothing when it is in that layout already.
void MoveComputeImage(VkCommandBuffer commandBuffer, ComputeImageState& state, VkImageLayout layout,
                      VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages);

} // namespace Orvek::Renderer
