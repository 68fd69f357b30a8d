/*
 * Keeps compute images in a known layout by pairing each image with the layout its last recorded
 * barrier left it in. ClearComputeImages gives new images their first contents and layout in a
 * submission of its own, and MoveComputeImage later records transitions into the caller's command
 * buffer. Both update the stored layout while recording, so commands must execute in the order
 * they were recorded.
 */
#include "Renderer/ComputeImages.h"

#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"

namespace Orvek::Renderer {

namespace {

// Used for both sides of a barrier: the accesses to finish in the old layout and those to allow in
// the new one. An undefined image has no contents worth keeping, so it gets 0.
VkAccessFlags AccessOf(VkImageLayout layout)
{
    switch (layout) {
    case VK_IMAGE_LAYOUT_GENERAL: return VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return VK_ACCESS_SHADER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return VK_ACCESS_TRANSFER_WRITE_BIT;
    default: return 0;
    }
}

} // namespace

bool ClearComputeImages(VulkanContext* context, std::initializer_list<ComputeImageState*> images,
                        VkImageLayout finalLayout, const char* what)
{
    OneTimeCommands commands(context);
    if (!commands.Begin(what)) {
        return false;
    }
    const VkCommandBuffer commandBuffer = commands.GetCommandBuffer();
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    for (ComputeImageState* state : images) {
        // Null entries are skipped, so a caller can list optional images without checking them
        // first.
        if (state == nullptr || state->image == VK_NULL_HANDLE) {
            continue;
        }
        // Starting from the undefined layout discards any old contents and waits for no earlier
        // work, so the images must not be in use on the GPU.
        RecordColorImageBarrier(commandBuffer, state->image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                                VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        vkCmdClearColorImage(commandBuffer, state->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
        RecordColorImageBarrier(commandBuffer, state->image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, finalLayout,
                                VK_ACCESS_TRANSFER_WRITE_BIT, AccessOf(finalLayout), VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        state->layout = finalLayout;
    }
    return commands.SubmitAndWait();
}

void MoveComputeImage(VkCommandBuffer commandBuffer, ComputeImageState& state, VkImageLayout layout,
                      VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages)
{
    // No barrier is recorded when the layout already matches. Two passes in a row that use an
    // image in the general layout therefore need a memory barrier of their own between them.
    if (state.image == VK_NULL_HANDLE || state.layout == layout) {
        return;
    }
    // Moved for a clear, the next access is the transfer's write, not a shader's.
    const VkAccessFlags destinationAccess = destinationStages == VK_PIPELINE_STAGE_TRANSFER_BIT
                                                ? VkAccessFlags{VK_ACCESS_TRANSFER_WRITE_BIT}
                                                : AccessOf(layout);
    // Going from general to shader-read-only, for example, finishes shader reads and writes before
    // allowing shader reads.
    RecordColorImageBarrier(commandBuffer, state.image, 0, 1, state.layout, layout, AccessOf(state.layout),
                            destinationAccess, sourceStages, destinationStages);
    state.layout = layout;
}

} // namespace Orvek::Renderer
