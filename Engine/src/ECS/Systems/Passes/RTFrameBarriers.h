#pragma once

#include <vulkan/vulkan.h>

#include <span>

namespace Orvek::ECS {

/// The stages a frame's traced work runs in: the traces and the compute passes on the shared set.
inline constexpr VkPipelineStageFlags kRTTraceStages =
    VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

/// Clears each image to zero and leaves it in the general layout for the traced work and the main pass.
void RecordRTOutputClears(VkCommandBuffer commandBuffer, std::span<const VkImage> images);
/// Moves depth to read-only for the traced work; firstUse clears it to 1 first (a new image holds nothing yet).
void RecordRTDepthReadBegin(VkCommandBuffer commandBuffer, VkImage depth, VkFormat format, bool firstUse);
/// Gives depth back to the main pass as its attachment.
void RecordRTDepthReadEnd(VkCommandBuffer commandBuffer, VkImage depth, VkFormat format);

} // namespace Orvek::ECS
