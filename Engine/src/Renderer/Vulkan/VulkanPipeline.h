#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <unordered_map>

namespace Orvek::Renderer {

class VulkanContext;
class VulkanShader;

/// Fixed-function choices of a graphics pipeline; the rest (vertex format unless given, dynamic viewport
/// and scissor, push constants, blend equations) is fixed by VulkanPipeline.
struct PipelineConfig {
    VkRenderPass renderPass = VK_NULL_HANDLE; ///< subpass 0 of it
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    bool depthTestEnable = true;
    bool depthWriteEnable = true;
    VkCullModeFlags cullMode = VK_CULL_MODE_BACK_BIT;
    VkFrontFace frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    VkPolygonMode polygonMode = VK_POLYGON_MODE_FILL;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT; ///< the render pass's MSAA count
    bool depthBiasEnable = false;
    float depthBiasConstantFactor = 0.0f;
    float depthBiasSlopeFactor = 0.0f;
    bool hasColorAttachments = true;   ///< false for depth-only pipelines
    bool blendEnable = false;          ///< alpha blending on the first colour attachment
    uint32_t colorAttachmentCount = 1; ///< 0, 1 or 2
    const VkPipelineVertexInputStateCreateInfo* vertexInput = nullptr; ///< null: the standard 96-byte vertex
};

/// One graphics pipeline with its layout and set-0 descriptor set layout (its own, or borrowed).
class VulkanPipeline {
public:
    /// Push-constant block every pipeline layout declares (vertex and fragment stages).
    static constexpr uint32_t kPushConstantSize = 128;
    static constexpr VkShaderStageFlags kPushConstantStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    /// Stride of the standard vertex layout.
    static constexpr uint32_t kStandardVertexStride = 96;

    explicit VulkanPipeline(VulkanContext* context);
    ~VulkanPipeline();
    VulkanPipeline(const VulkanPipeline&) = delete;
    VulkanPipeline& operator=(const VulkanPipeline&) = delete;

    /// Builds with its own standard set-0 layout; fragmentShader may be null (vertex-only, e.g. shadows).
    bool Create(const PipelineConfig& config, const VulkanShader* vertexShader, const VulkanShader* fragmentShader);
    /// Builds with a borrowed set-0 layout, which the pipeline never destroys.
    bool CreateWithLayout(const PipelineConfig& config, const VulkanShader* vertexShader,
                          const VulkanShader* fragmentShader, VkDescriptorSetLayout descriptorSetLayout);
    /// Binds at the graphics bind point.
    void Bind(VkCommandBuffer commandBuffer) const;
    /// Destroys variants, pipeline, layout and the owned set-0 layout; may be repeated.
    void Destroy();
    /// The variant part of Destroy.
    void DestroyPipelineVariants(VkDevice device);

    bool CreateDescriptorSetLayout();
    bool CreatePipelineLayout();
    bool CreatePipeline(const PipelineConfig& config, const VulkanShader* vertexShader,
                        const VulkanShader* fragmentShader);

    VkPipeline GetPipeline() const { return m_Pipeline; }
    VkPipelineLayout GetLayout() const { return m_Layout; }
    VkDescriptorSetLayout GetDescriptorSetLayout() const { return m_DescriptorSetLayout; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    /// Set 1 layout (e.g. bindless); set before creation, never destroyed by the pipeline.
    void SetBindlessSetLayout(VkDescriptorSetLayout layout) { m_BindlessSetLayout = layout; }
    VkDescriptorSetLayout GetBindlessSetLayout() const { return m_BindlessSetLayout; }
    bool OwnsDescriptorSetLayout() const { return m_OwnsDescriptorSetLayout; }
    /// Number of descriptor set layouts of the pipeline layout (1, or 2 with a bindless set).
    uint32_t GetSetLayoutCount() const { return m_SetLayoutCount; }
    /// Number of colour blend attachment states the last CreatePipeline used.
    uint32_t GetColorBlendAttachmentCount() const { return m_ColorBlendAttachmentCount; }

private:
    VulkanContext* m_Context;
    VkPipeline m_Pipeline = VK_NULL_HANDLE;
    VkPipelineLayout m_Layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout m_DescriptorSetLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout m_BindlessSetLayout = VK_NULL_HANDLE;
    bool m_OwnsDescriptorSetLayout = true;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    std::unordered_map<uint64_t, VkPipeline> m_Variants;
    uint32_t m_ColorBlendAttachmentCount = 0;
    uint32_t m_SetLayoutCount = 0;
};

} // namespace Orvek::Renderer
