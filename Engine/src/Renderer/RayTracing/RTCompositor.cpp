/*
 * Blends the traced effects into an image with one compute dispatch. Initialize makes the pipeline
 * layout, then the pipeline on it, and sets the flag that Composite checks before recording.
 * Composite records no barrier, so the caller has to order it against the work that writes and
 * reads the same images.
 */
#include "Renderer/RayTracing/RTCompositor.h"

#include "Logging/Logger.h"
#include "Renderer/RayTracing/RTComputeShader.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"

namespace Orvek::Renderer {

bool RTCompositor::Initialize(VkDescriptorSetLayout rayTracingSetLayout)
{
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE || rayTracingSetLayout == VK_NULL_HANDLE) {
        return false;
    }
    // The range covers the whole push block from offset 0; Composite pushes the same structure
    // with the same stage and size, so the two must change together.
    VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(RTCompositePush)};
    VkResult result = VK_SUCCESS;
    m_Layout.Reset(m_Context, CreatePipelineLayout(m_Context->device, {rayTracingSetLayout}, {push}, &result));
    if (!m_Layout || result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT composite pipeline layout");
        Shutdown();
        return false;
    }
    EmbeddedPipelineStep failed = EmbeddedPipelineStep::None;
    m_Pipeline.Reset(m_Context, CreateEmbeddedComputePipeline(m_Context, "rt_composite.comp", m_Layout.Get(), failed));
    if (failed != EmbeddedPipelineStep::None) {
        ORVEK_LOG_ERROR(RENDER, failed == EmbeddedPipelineStep::Module ? "Failed to create RT composite shader module"
                                                                       : "Failed to create RT composite pipeline");
        // Drops the layout that was already made, so a later Initialize starts from nothing.
        Shutdown();
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "RT Compositor initialized");
    return true;
}

void RTCompositor::Composite(VkCommandBuffer commandBuffer, VkDescriptorSet rayTracingSet, uint32_t width,
                             uint32_t height, int32_t enableFlags) const
{
    if (!m_Initialized || commandBuffer == VK_NULL_HANDLE || rayTracingSet == VK_NULL_HANDLE) {
        return;
    }
    RTCompositePush push;
    push.shadowStrength = shadowStrength;
    push.reflectionStrength = reflectionStrength;
    push.aoStrength = aoStrength;
    push.giStrength = giStrength;
    push.enableFlags = enableFlags;
    push.pad1 = m_Factor1;
    push.pad2 = m_Factor2;
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_Pipeline.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_Layout.Get(), 0, 1, &rayTracingSet, 0,
                            nullptr);
    vkCmdPushConstants(commandBuffer, m_Layout.Get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), &push);
    // The group counts round up so that a partial block at the right or bottom edge is still
    // covered: 1920x1080 gives 240x135 groups, and a width of 1921 gives 241.
    vkCmdDispatch(commandBuffer, (width + 7) / 8, (height + 7) / 8, 1);
}

void RTCompositor::Shutdown()
{
    // The pipeline goes before the layout it was made with. Clearing the flag then makes Composite
    // a no-op and lets Initialize build again.
    m_Pipeline.Reset();
    m_Layout.Reset();
    m_Initialized = false;
}

} // namespace Orvek::Renderer
