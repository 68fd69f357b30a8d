/*
 * Builds Vulkan compute pipelines from shaders embedded in the program and records the barriers
 * that order one piece of compute work after another. A pipeline is made in two steps, module then
 * pipeline, and the caller learns through failed which one stopped it. The shader object is local
 * to the call, so the caller receives only the pipeline and must destroy it.
 */
#include "Renderer/RayTracing/RTComputeShader.h"

#include "Renderer/RayTracing/RTShaderCode.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

VkPipeline CreateEmbeddedComputePipeline(VulkanContext* context, std::string_view fileName, VkPipelineLayout layout,
                                         EmbeddedPipelineStep& failed)
{
    failed = EmbeddedPipelineStep::None;
    const EmbeddedShader* code = FindEmbeddedRTShader(fileName);
    VulkanShader shader(context);
    // An unknown name and SPIR-V that will not load both count as the Module step; the null test
    // must stay first because code is dereferenced right after it.
    if (code == nullptr || !shader.LoadFromSPIRV(code->words, code->sizeBytes) ||
        shader.GetModule() == VK_NULL_HANDLE) {
        failed = EmbeddedPipelineStep::Module;
        return VK_NULL_HANDLE;
    }
    VkResult result = VK_SUCCESS;
    const VkPipeline pipeline = CreateComputePipeline(context->device, shader.GetModule(), layout, &result);
    if (pipeline == VK_NULL_HANDLE || result != VK_SUCCESS) {
        failed = EmbeddedPipelineStep::Pipeline;
        return VK_NULL_HANDLE;
    }
    return pipeline;
}

void ComputeToComputeBarrier(VkCommandBuffer commandBuffer)
{
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0,
                         1, &barrier, 0, nullptr, 0, nullptr);
}

void ComputeImageToGeneral(VkCommandBuffer commandBuffer, VkImage image, bool keepContents)
{
    // With UNDEFINED as the old layout the driver may drop the pixels, so pass false only when
    // they are rewritten before being read; with true the image must already be in GENERAL.
    RecordImageBarrier(commandBuffer, image, VK_IMAGE_ASPECT_COLOR_BIT,
                       keepContents ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL,
                       VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

} // namespace Orvek::Renderer
