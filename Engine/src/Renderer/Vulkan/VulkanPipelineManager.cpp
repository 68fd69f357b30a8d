/*
 * Builds Vulkan graphics pipelines from API-neutral descriptions and keeps them in a handle pool,
 * each slot pairing a pipeline with a copy of its description. Creation looks up both shaders,
 * translates the description with the manager's current render pass and sample count, and takes a
 * slot only once the pipeline exists. A change of pass runs the stored descriptions through the
 * same translation, so handles held by callers stay the same. The render pass has to be set before
 * the first creation, because the translation reads it from the manager and not from the
 * description.
 */
#include "Renderer/Vulkan/VulkanPipelineManager.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanShaderManager.h"

namespace Orvek::Renderer {

VulkanPipelineManager::VulkanPipelineManager(VulkanContext* context, VulkanShaderManager* shaderManager)
    : m_Context(context), m_ShaderManager(shaderManager)
{
}

VulkanPipelineManager::~VulkanPipelineManager() { m_Pool.DestroyAll(); }

// Unlisted codes do not fail but take the default branch: topology 0 and topology 9 both give a
// triangle list, and cullMode 2 or above culls back faces.
PipelineConfig VulkanPipelineManager::TranslateDesc(const RenderPipelineDesc& desc) const
{
    PipelineConfig config;
    config.renderPass = m_RenderPass;
    config.samples = m_Samples;
    switch (desc.topology) {
    case 1: config.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; break;
    case 2: config.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; break;
    case 3: config.topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP; break;
    case 4: config.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; break;
    default: config.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST; break;
    }
    switch (desc.cullMode) {
    case 0: config.cullMode = VK_CULL_MODE_NONE; break;
    case 1: config.cullMode = VK_CULL_MODE_FRONT_BIT; break;
    default: config.cullMode = VK_CULL_MODE_BACK_BIT; break;
    }
    // Only 0 means counter-clockwise; every other value is clockwise.
    config.frontFace = desc.frontFace == 0 ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    switch (desc.polygonMode) {
    case 1: config.polygonMode = VK_POLYGON_MODE_LINE; break;
    case 2: config.polygonMode = VK_POLYGON_MODE_POINT; break;
    default: config.polygonMode = VK_POLYGON_MODE_FILL; break;
    }
    config.depthTestEnable = desc.depthTest;
    config.depthWriteEnable = desc.depthWrite;
    config.depthBiasEnable = desc.depthBiasEnable;
    config.depthBiasConstantFactor = desc.depthBiasConstant;
    config.depthBiasSlopeFactor = desc.depthBiasSlope;
    config.hasColorAttachments = desc.hasColorAttachments;
    config.blendEnable = desc.blendEnable;
    config.colorAttachmentCount = desc.colorAttachmentCount;
    config.vertexInput = nullptr;
    return config;
}

GPUHandle VulkanPipelineManager::CreateRenderPipeline(const RenderPipelineDesc& desc)
{
    // A missing shader manager ends in the same error as an unknown shader handle.
    VulkanShader* vertex = m_ShaderManager ? m_ShaderManager->GetShader(desc.vertexShader) : nullptr;
    VulkanShader* fragment = m_ShaderManager ? m_ShaderManager->GetShader(desc.fragmentShader) : nullptr;
    if (!vertex || !fragment) {
        ORVEK_LOG_ERROR(CORE, "VulkanPipelineManager: Invalid shader handles");
        return 0;
    }
    // The pipeline is built before a slot is allocated, so a failure leaves no handle to release.
    auto pipeline = std::make_unique<VulkanPipeline>(m_Context);
    if (!pipeline->Create(TranslateDesc(desc), vertex, fragment)) {
        ORVEK_LOG_ERROR(CORE, "VulkanPipelineManager: Pipeline creation failed%s%s", desc.label ? ": " : "",
                        desc.label ? desc.label : "");
        return 0;
    }
    const GPUHandle handle = m_Pool.Allocate();
    auto* slot = m_Pool.Get(handle);
    slot->resource = std::move(pipeline);
    slot->payload.desc = desc;
    // The slot outlives this call, while the label is only a borrowed pointer whose text may be
    // gone by the time of a rebuild.
    slot->payload.desc.label = nullptr;
    return handle;
}

uint32_t VulkanPipelineManager::RebuildForRenderPass(VkRenderPass renderPass, VkSampleCountFlagBits samples)
{
    // Both members must be set before the loop, since TranslateDesc reads them for each rebuilt
    // pipeline.
    m_RenderPass = renderPass;
    m_Samples = samples;
    uint32_t rebuilt = 0;
    m_Pool.ForEachAlive([&](auto& slot) {
        // The old pipeline goes first, so a failed rebuild leaves the slot empty instead of
        // holding a pipeline made for the former pass.
        if (slot.resource) {
            slot.resource->Destroy();
            slot.resource.reset();
        }
        // A null pass only drops the pipelines. The descriptions stay in their slots, so a later
        // call with a real pass can build them again; this return leaves the lambda for one slot,
        // not the loop.
        if (renderPass == VK_NULL_HANDLE) {
            return;
        }
        const RenderPipelineDesc& desc = slot.payload.desc;
        VulkanShader* vertex = m_ShaderManager ? m_ShaderManager->GetShader(desc.vertexShader) : nullptr;
        VulkanShader* fragment = m_ShaderManager ? m_ShaderManager->GetShader(desc.fragmentShader) : nullptr;
        auto pipeline = std::make_unique<VulkanPipeline>(m_Context);
        if (!vertex || !fragment || !pipeline->Create(TranslateDesc(desc), vertex, fragment)) {
            ORVEK_LOG_ERROR(CORE, "VulkanPipelineManager: Pipeline could not be rebuilt for the new render pass");
            return;
        }
        // Only successes are counted: with three live slots and one failing shader lookup, the
        // call returns 2.
        slot.resource = std::move(pipeline);
        ++rebuilt;
    });
    return rebuilt;
}

void VulkanPipelineManager::DestroyPipeline(GPUHandle handle) { m_Pool.DestroyAndRelease(handle); }

bool VulkanPipelineManager::IsValid(GPUHandle handle) { return m_Pool.IsValid(handle); }

VulkanPipeline* VulkanPipelineManager::GetPipeline(GPUHandle handle) { return m_Pool.GetResource(handle); }

} // namespace Orvek::Renderer
