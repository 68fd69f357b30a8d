#pragma once

#include <vulkan/vulkan.h>

#include <memory>

#include "Renderer/IGPUResourceManagers.h"
#include "Renderer/Vulkan/HandlePool.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::Renderer {

class VulkanContext;
class VulkanShaderManager;

/// IGPUPipelineManager over VulkanPipeline; pipelines are made for one render pass and sample count, which
/// the renderer sets right after creating the manager.
class VulkanPipelineManager final : public IGPUPipelineManager {
public:
    VulkanPipelineManager(VulkanContext* context, VulkanShaderManager* shaderManager);
    ~VulkanPipelineManager() override;

    GPUHandle CreateRenderPipeline(const RenderPipelineDesc& desc) override;
    void DestroyPipeline(GPUHandle handle) override;
    bool IsValid(GPUHandle handle) override;

    /// The pipeline of a valid handle, else null (back-end use only).
    VulkanPipeline* GetPipeline(GPUHandle handle);

    void SetRenderPass(VkRenderPass renderPass) { m_RenderPass = renderPass; }
    void SetSampleCount(VkSampleCountFlagBits samples) { m_Samples = samples; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }

    /// The PipelineConfig a description turns into (render pass and samples from the manager).
    PipelineConfig TranslateDesc(const RenderPipelineDesc& desc) const;

    /// Switches to a new render pass and sample count and rebuilds every live pipeline for them, keeping its
    /// handle; a pipeline that cannot be rebuilt is left without one (logged). Returns how many were rebuilt.
    uint32_t RebuildForRenderPass(VkRenderPass renderPass, VkSampleCountFlagBits samples);

private:
    /// The description a pipeline was made from (label dropped), so it can be rebuilt for a new pass.
    struct Payload {
        RenderPipelineDesc desc{};
    };

    VulkanContext* m_Context;
    VulkanShaderManager* m_ShaderManager;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VkSampleCountFlagBits m_Samples = VK_SAMPLE_COUNT_1_BIT;
    HandlePool<std::unique_ptr<VulkanPipeline>, Payload> m_Pool;
};

} // namespace Orvek::Renderer
