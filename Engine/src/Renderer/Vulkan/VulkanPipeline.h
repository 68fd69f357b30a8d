#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Orvek::Renderer {

class VulkanContext;
class VulkanShader;

/// The push-constant block of the render system's pipelines (vertex and fragment stages, 128 bytes).
inline constexpr VkPushConstantRange kStandardPushConstants{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                                                            0, 128};

/// How one colour attachment is written: blended or replaced, and which channels.
struct ColorAttachmentBlend {
    bool blendEnable = false;
    VkBlendFactor srcColor = VK_BLEND_FACTOR_SRC_ALPHA;
    VkBlendFactor dstColor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    VkBlendFactor srcAlpha = VK_BLEND_FACTOR_ONE;
    VkBlendFactor dstAlpha = VK_BLEND_FACTOR_ZERO;
    VkColorComponentFlags writeMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
};

/// What a graphics pipeline is built with. The viewport and scissor are always dynamic and blending adds.
struct PipelineConfig {
    VkRenderPass renderPass = VK_NULL_HANDLE; ///< subpass 0 of it
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    bool depthTestEnable = true;
    bool depthWriteEnable = true;
    VkCompareOp depthCompareOp = VK_COMPARE_OP_LESS;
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
    /// One entry per colour attachment, in place of blendEnable and colorAttachmentCount when not empty.
    std::vector<ColorAttachmentBlend> colorBlends;
    const VkPipelineVertexInputStateCreateInfo* vertexInput = nullptr; ///< null: the vertex layout below
    /// Without vertexInput: the standard 96-byte vertex, or (false) vertexBindings and vertexAttributes, which
    /// may both be empty for a pipeline that reads no vertex buffer.
    bool standardVertex = true;
    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    /// The layout's push-constant ranges (may be empty).
    std::vector<VkPushConstantRange> pushConstantRanges{kStandardPushConstants};
    /// The layout's sets, set 0 first, borrowed; empty: the standard set 0 (own, or the one given to
    /// CreateWithLayout) and the bindless set when one was set.
    std::vector<VkDescriptorSetLayout> setLayouts;
    const VkSpecializationInfo* vertexSpecialization = nullptr;
    const VkSpecializationInfo* fragmentSpecialization = nullptr;
    /// Built so that device-generated commands may name it in an indirect execution set (the context must have
    /// the published device-generated-commands extension).
    bool indirectBindable = false;
    /// Logged when the pipeline is made; null for a pipeline whose owner reports it itself.
    const char* createdMessage = "Graphics pipeline created successfully";
};

/// One graphics pipeline with its layout and set-0 descriptor set layout (its own, or borrowed).
class VulkanPipeline {
public:
    /// The standard push-constant block (vertex and fragment stages).
    static constexpr uint32_t kPushConstantSize = kStandardPushConstants.size;
    static constexpr VkShaderStageFlags kPushConstantStages = kStandardPushConstants.stageFlags;
    /// Stride of the standard vertex layout.
    static constexpr uint32_t kStandardVertexStride = 96;

    explicit VulkanPipeline(VulkanContext* context);
    ~VulkanPipeline();
    VulkanPipeline(const VulkanPipeline&) = delete;
    VulkanPipeline& operator=(const VulkanPipeline&) = delete;

    /// Builds with its own standard set-0 layout, or with the config's set layouts when it names them;
    /// fragmentShader may be null (vertex-only, e.g. shadows).
    bool Create(const PipelineConfig& config, const VulkanShader* vertexShader, const VulkanShader* fragmentShader);
    /// Builds with a borrowed set-0 layout, which the pipeline never destroys. pipelineResult, when given,
    /// receives the result of the pipeline's creation (VK_SUCCESS when it was not reached).
    bool CreateWithLayout(const PipelineConfig& config, const VulkanShader* vertexShader,
                          const VulkanShader* fragmentShader, VkDescriptorSetLayout descriptorSetLayout,
                          VkResult* pipelineResult = nullptr);
    /// Binds at the graphics bind point.
    void Bind(VkCommandBuffer commandBuffer) const;
    /// Destroys variants, pipeline, layout and the owned set-0 layout; may be repeated.
    void Destroy();
    /// The variant part of Destroy.
    void DestroyPipelineVariants(VkDevice device);

    bool CreateDescriptorSetLayout();
    /// The layout of the standard sets with the standard push constants.
    bool CreatePipelineLayout();
    bool CreatePipelineLayout(const PipelineConfig& config);
    bool CreatePipeline(const PipelineConfig& config, const VulkanShader* vertexShader,
                        const VulkanShader* fragmentShader, VkResult* pipelineResult = nullptr);

    VkPipeline GetPipeline() const { return m_Pipeline; }
    VkPipelineLayout GetLayout() const { return m_Layout; }
    VkDescriptorSetLayout GetDescriptorSetLayout() const { return m_DescriptorSetLayout; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    /// Set 1 layout (e.g. bindless); set before creation, never destroyed by the pipeline.
    void SetBindlessSetLayout(VkDescriptorSetLayout layout) { m_BindlessSetLayout = layout; }
    VkDescriptorSetLayout GetBindlessSetLayout() const { return m_BindlessSetLayout; }
    bool OwnsDescriptorSetLayout() const { return m_OwnsDescriptorSetLayout; }
    /// Number of descriptor set layouts of the pipeline layout (1, or 2 with a bindless set, or the config's).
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
