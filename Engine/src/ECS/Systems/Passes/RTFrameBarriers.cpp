/*
 * Records the layout changes around a frame's traced work into the caller's command buffer. Output
 * images are cleared and left in the general layout, while depth is lent to the trace and compute
 * stages as read-only and then returned to the main pass. No state is kept here, so each barrier
 * trusts the layout that the step before it left. RecordRTDepthReadBegin therefore has to come
 * before the traced work and RecordRTDepthReadEnd after it, in matching pairs on the same image.
 */
#include "ECS/Systems/Passes/RTFrameBarriers.h"

#include "Renderer/Vulkan/VulkanImageBarriers.h"

namespace Orvek::ECS {

using Renderer::RecordImageBarrier;

namespace {

VkImageAspectFlags DepthAspectOf(VkFormat format)
{
    // Without separate depth and stencil layouts, Vulkan wants a barrier on a combined image to
    // name both aspects: D32_SFLOAT gives depth alone, D24_UNORM_S8_UINT gives depth and stencil.
    const bool stencil = format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT ||
                         format == VK_FORMAT_D16_UNORM_S8_UINT;
    return VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
}

} // namespace

void RecordRTOutputClears(VkCommandBuffer commandBuffer, std::span<const VkImage> images)
{
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    for (const VkImage image : images) {
        // The undefined old layout drops the previous contents, which the clear replaces anyway,
        // so the image may come from any layout. This barrier waits for no earlier work, so
        // earlier use of the image must already be finished or synchronised.
        RecordImageBarrier(commandBuffer, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        vkCmdClearColorImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
        RecordImageBarrier(commandBuffer, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                           kRTTraceStages | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
}

void RecordRTDepthReadBegin(VkCommandBuffer commandBuffer, VkImage depth, VkFormat format, bool firstUse)
{
    const VkImageAspectFlags aspect = DepthAspectOf(format);
    if (firstUse) {
        // The first traced frame sees nothing drawn.
        RecordImageBarrier(commandBuffer, depth, aspect, VK_IMAGE_LAYOUT_UNDEFINED,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkClearDepthStencilValue far{1.0f, 0};
        const VkImageSubresourceRange range{aspect, 0, 1, 0, 1};
        vkCmdClearDepthStencilImage(commandBuffer, depth, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &far, 1, &range);
        RecordImageBarrier(commandBuffer, depth, aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, kRTTraceStages);
        // The image is already read-only here; the barrier below would name an attachment layout
        // it has never been in.
        return;
    }
    // Depth writes finish in the late fragment tests, so the traces wait for that stage before
    // they read.
    RecordImageBarrier(commandBuffer, depth, aspect, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                       VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                       VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, kRTTraceStages);
}

void RecordRTDepthReadEnd(VkCommandBuffer commandBuffer, VkImage depth, VkFormat format)
{
    // The traced work only read the depth, so there is no write to make available and the source
    // access is 0. The stage dependency still holds the layout change back until those reads end.
    RecordImageBarrier(commandBuffer, depth, DepthAspectOf(format), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                       kRTTraceStages,
                       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
}

} // namespace Orvek::ECS
