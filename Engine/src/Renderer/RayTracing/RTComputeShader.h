#pragma once

#include <vulkan/vulkan.h>

#include <string_view>

namespace Orvek::Renderer {

class VulkanContext;

/// Which step of building a pipeline from an embedded compute shader failed.
enum class EmbeddedPipelineStep : uint8_t { None, Module, Pipeline };

/// The compute pipeline of the embedded shader fileName ("svgf_temporal.comp") on layout, entry "main"; null
/// when the shader is missing or its module or pipeline cannot be made, and failed says which.
VkPipeline CreateEmbeddedComputePipeline(VulkanContext* context, std::string_view fileName, VkPipelineLayout layout,
                                         EmbeddedPipelineStep& failed);

/// Compute writes before, compute reads and writes after: the ordering between the steps of one filter.
void ComputeToComputeBarrier(VkCommandBuffer commandBuffer);

/// A colour image whose earlier contents this use discards (undefined) or keeps (general), brought to the
/// general layout for compute reads and writes after earlier compute work on it.
void ComputeImageToGeneral(VkCommandBuffer commandBuffer, VkImage image, bool keepContents);

} // namespace Orvek::Renderer
