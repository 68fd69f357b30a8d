/*
 * Builds a graphics pipeline from a PipelineConfig in up to three steps: a set-0 descriptor
 * layout, the pipeline layout, then the pipeline itself. Each step stores its handle in a member
 * that the next one reads, so the order is fixed, and a failure stops the chain and returns false.
 * Handles made before the failure stay in the members until Destroy. The ownership flag records
 * whether the set-0 layout was made here or borrowed, and Destroy reads it to decide whether to
 * destroy that layout.
 */
#include "Renderer/Vulkan/VulkanPipeline.h"

#include <array>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "scene_bindings.h"

namespace Orvek::Renderer {

namespace {

// A run of consecutive bindings, both ends included, that share one descriptor type and the same
// shader stages. A row for a single binding has first equal to last.
struct SetBindingRange {
    uint32_t first;
    uint32_t last;
    VkDescriptorType type;
    VkShaderStageFlags stages;
};

constexpr VkShaderStageFlags kVertex = VK_SHADER_STAGE_VERTEX_BIT;
constexpr VkShaderStageFlags kFragment = VK_SHADER_STAGE_FRAGMENT_BIT;

// The standard set 0 shared by the render system's pipelines.
constexpr std::array<SetBindingRange, 12> kStandardSet0 = {{
    {SCENE_BINDING_UNIFORMS, SCENE_BINDING_UNIFORMS, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertex},
    {SCENE_BINDING_LIGHTING, SCENE_BINDING_LIGHTING, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kVertex | kFragment},
    {SCENE_BINDING_MATERIALS, SCENE_BINDING_MATERIALS, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, kFragment},
    {SCENE_BINDING_BASE_COLOR_MAP, SCENE_BINDING_NORMAL_MAP, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kFragment},
    {SCENE_BINDING_BONES, SCENE_BINDING_BONES, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kVertex},
    {SCENE_BINDING_METALLIC_ROUGHNESS_MAP, SCENE_BINDING_SPOT_SHADOW_MAPS, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
     kFragment},
    {SCENE_BINDING_SHADOW_DATA, SCENE_BINDING_SHADOW_DATA, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kFragment},
    {SCENE_BINDING_OBJECT_DATA, SCENE_BINDING_OBJECT_DATA, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kVertex | kFragment},
    {SCENE_BINDING_LIGHT_GRID, SCENE_BINDING_LIGHT_INDICES, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kFragment},
    {SCENE_BINDING_SPARE_IMAGE_A, SCENE_BINDING_PROBE_CUBEMAP, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kFragment},
    {SCENE_BINDING_MORPH_TARGETS, SCENE_BINDING_MORPH_TARGETS, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kVertex},
    {SCENE_BINDING_RT_OUTPUT, SCENE_BINDING_FROXEL_VOLUME, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kFragment},
}};
// Compares the end of the last row with the binding count, so a binding added at the end of the
// shared header stops the build until a row covers it.
static_assert(kStandardSet0.back().last + 1 == SCENE_BINDING_COUNT, "every main-set binding is in the table");

// Position, normal, uv, tangent, colour, bone weights, bone indices of the 96-byte mesh vertex.
constexpr std::array<VkVertexInputAttributeDescription, 7> kStandardAttributes = {{
    {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
    {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
    {2, 0, VK_FORMAT_R32G32_SFLOAT, 24},
    {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 32},
    {4, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 48},
    {5, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 64},
    {6, 0, VK_FORMAT_R32G32B32A32_UINT, 80},
}};

} // namespace

VulkanPipeline::VulkanPipeline(VulkanContext* context) : m_Context(context) {}

// An earlier explicit Destroy is harmless, since it leaves null handles and an empty variant map.
// The context must still be alive here if it was not null, because its device is read again.
VulkanPipeline::~VulkanPipeline() { Destroy(); }

bool VulkanPipeline::Create(const PipelineConfig& config, const VulkanShader* vertexShader,
                            const VulkanShader* fragmentShader)
{
    // The config's own sets take the place of the standard ones. The first is kept so that
    // GetDescriptorSetLayout still returns set 0, and the flag is cleared before anything can fail
    // so that Destroy leaves the caller's layout alone.
    if (!config.setLayouts.empty()) {
        m_DescriptorSetLayout = config.setLayouts.front();
        m_OwnsDescriptorSetLayout = false;
        return CreatePipelineLayout(config) && CreatePipeline(config, vertexShader, fragmentShader);
    }
    // Set before the layout is created; if creation fails the handle is null, and Destroy skips
    // it.
    m_OwnsDescriptorSetLayout = true;
    return CreateDescriptorSetLayout() && CreatePipelineLayout(config) &&
           CreatePipeline(config, vertexShader, fragmentShader);
}

bool VulkanPipeline::CreateWithLayout(const PipelineConfig& config, const VulkanShader* vertexShader,
                                      const VulkanShader* fragmentShader, VkDescriptorSetLayout descriptorSetLayout,
                                      VkResult* pipelineResult)
{
    // Preset because the steps before vkCreateGraphicsPipelines can fail without writing it. A
    // false return with VK_SUCCESS here therefore means that the pipeline layout, the shaders or
    // the config were at fault, not the pipeline call.
    if (pipelineResult != nullptr) {
        *pipelineResult = VK_SUCCESS;
    }
    m_DescriptorSetLayout = descriptorSetLayout;
    m_OwnsDescriptorSetLayout = false;
    return CreatePipelineLayout(config) && CreatePipeline(config, vertexShader, fragmentShader, pipelineResult);
}

bool VulkanPipeline::CreateDescriptorSetLayout()
{
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const SetBindingRange& range : kStandardSet0) {
        // The end is inclusive: a row from 3 to 5 would give bindings 3, 4 and 5, each with one
        // descriptor and no immutable sampler.
        for (uint32_t binding = range.first; binding <= range.last; ++binding) {
            bindings.push_back({binding, range.type, 1, range.stages, nullptr});
        }
    }
    VkResult result = VK_SUCCESS;
    m_DescriptorSetLayout = CreateSetLayout(m_Context->device, bindings, &result);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create descriptor set layout: %d", static_cast<int>(result));
        // Leaves a null handle, so a later Destroy has nothing to free for this step.
        m_DescriptorSetLayout = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// A default config names no sets, so this uses the stored set-0 layout, which must exist by now,
// plus the bindless one if set.
bool VulkanPipeline::CreatePipelineLayout() { return CreatePipelineLayout(PipelineConfig{}); }

bool VulkanPipeline::CreatePipelineLayout(const PipelineConfig& config)
{
    // Copied because the standard sets may be appended. A layout's position in the list is its set
    // number, so set 0 must go in before the bindless set 1.
    std::vector<VkDescriptorSetLayout> setLayouts = config.setLayouts;
    if (setLayouts.empty()) {
        setLayouts.push_back(m_DescriptorSetLayout);
        if (m_BindlessSetLayout != VK_NULL_HANDLE) {
            setLayouts.push_back(m_BindlessSetLayout);
        }
    }
    VkResult result = VK_SUCCESS;
    // The qualifier is needed: inside the class the member functions of the same name hide the
    // free function.
    m_Layout = Renderer::CreatePipelineLayout(m_Context->device, setLayouts, config.pushConstantRanges, &result);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create pipeline layout: %d", static_cast<int>(result));
        m_Layout = VK_NULL_HANDLE;
        return false;
    }
    // Updated on success only: 1 for the standard set alone, 2 with the bindless set, otherwise
    // the number of sets in the config.
    m_SetLayoutCount = static_cast<uint32_t>(setLayouts.size());
    return true;
}

bool VulkanPipeline::CreatePipeline(const PipelineConfig& config, const VulkanShader* vertexShader,
                                    const VulkanShader* fragmentShader, VkResult* pipelineResult)
{
    // A null fragment shader is accepted and gives a vertex-only pipeline, but a fragment shader
    // object without a module is an error.
    if (!vertexShader || vertexShader->GetModule() == VK_NULL_HANDLE ||
        (fragmentShader && fragmentShader->GetModule() == VK_NULL_HANDLE)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanPipeline: Shader module missing");
        return false;
    }
    // The limit applies only to the short form, which knows how to describe two attachments. A
    // config with three colorBlends entries passes, whatever colorAttachmentCount says.
    if (config.colorBlends.empty() && config.colorAttachmentCount > 2) {
        ORVEK_LOG_ERROR(RENDER, "VulkanPipeline: At most 2 colour attachments are supported, not %u",
                        config.colorAttachmentCount);
        return false;
    }
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
    stage.module = vertexShader->GetModule();
    stage.pName = "main";
    stage.pSpecializationInfo = config.vertexSpecialization;
    stages.push_back(stage);
    // The vector holds a copy of the vertex stage, so the same structure is reused; the entry
    // point name "main" carries over and the other stage-specific fields are overwritten.
    if (fragmentShader) {
        stage.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stage.module = fragmentShader->GetModule();
        stage.pSpecializationInfo = config.fragmentSpecialization;
        stages.push_back(stage);
    }

    // The stride must agree with the attribute table: 12 + 12 + 8 bytes for position, normal and
    // uv reach offset 32, and four 16-byte attributes follow, ending at 96.
    const VkVertexInputBindingDescription standardBinding{0, kStandardVertexStride, VK_VERTEX_INPUT_RATE_VERTEX};
    VkPipelineVertexInputStateCreateInfo vertexLayout{};
    vertexLayout.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    if (config.standardVertex) {
        vertexLayout.vertexBindingDescriptionCount = 1;
        vertexLayout.pVertexBindingDescriptions = &standardBinding;
        vertexLayout.vertexAttributeDescriptionCount = static_cast<uint32_t>(kStandardAttributes.size());
        vertexLayout.pVertexAttributeDescriptions = kStandardAttributes.data();
    } else {
        // Both lists may be empty, for a shader that makes its vertices without a buffer. The
        // pointers refer to the config's vectors, which outlive the creation call below.
        vertexLayout.vertexBindingDescriptionCount = static_cast<uint32_t>(config.vertexBindings.size());
        vertexLayout.pVertexBindingDescriptions = config.vertexBindings.data();
        vertexLayout.vertexAttributeDescriptionCount = static_cast<uint32_t>(config.vertexAttributes.size());
        vertexLayout.pVertexAttributeDescriptions = config.vertexAttributes.data();
    }

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = config.topology;

    // Only the counts are given. The rectangles are dynamic state, so they must be set in the
    // command buffer before drawing.
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = config.polygonMode;
    raster.cullMode = config.cullMode;
    raster.frontFace = config.frontFace;
    raster.depthBiasEnable = config.depthBiasEnable ? VK_TRUE : VK_FALSE;
    raster.depthBiasConstantFactor = config.depthBiasConstantFactor;
    raster.depthBiasSlopeFactor = config.depthBiasSlopeFactor;
    raster.lineWidth = 1.0f;
    // Line and point fill need the fillModeNonSolid device feature, so this stops before Vulkan is
    // asked for a mode that is not enabled.
    if (config.polygonMode != VK_POLYGON_MODE_FILL && !m_Context->supportsFillModeNonSolid) {
        ORVEK_LOG_ERROR(RENDER, "VulkanPipeline: The device has no line or point fill mode");
        return false;
    }

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Must equal the sample count of the subpass attachments. Sample shading stays disabled, so
    // the minimum below it has no effect.
    multisample.rasterizationSamples = config.samples;
    multisample.minSampleShading = 1.0f;

    // Zero-initialised, so the stencil and depth-bounds tests stay off.
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = config.depthTestEnable ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = config.depthWriteEnable ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = config.depthCompareOp;

    std::vector<ColorAttachmentBlend> blends = config.colorBlends;
    // Expands the short form into one entry per attachment. Count 1 gives one entry and count 2
    // gives two; with hasColorAttachments false the list stays empty even though the count
    // defaults to 1. The total must match the subpass's colour attachments.
    if (blends.empty() && config.hasColorAttachments && config.colorAttachmentCount > 0) {
        ColorAttachmentBlend first;
        first.blendEnable = config.blendEnable;
        blends.push_back(first);
        if (config.colorAttachmentCount >= 2) {
            // blendEnable keeps its default of false, so this target is overwritten even when the
            // first one blends.
            ColorAttachmentBlend second; // the velocity target: red and green only
            second.writeMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT;
            blends.push_back(second);
        }
    }
    std::vector<VkPipelineColorBlendAttachmentState> attachments;
    for (const ColorAttachmentBlend& entry : blends) {
        VkPipelineColorBlendAttachmentState state{};
        state.blendEnable = entry.blendEnable ? VK_TRUE : VK_FALSE;
        // With blending off, the factors are set to ONE and ZERO, which spells out a plain
        // replace; Vulkan ignores them in that case. The write mask applies either way.
        state.srcColorBlendFactor = entry.blendEnable ? entry.srcColor : VK_BLEND_FACTOR_ONE;
        state.dstColorBlendFactor = entry.blendEnable ? entry.dstColor : VK_BLEND_FACTOR_ZERO;
        state.colorBlendOp = VK_BLEND_OP_ADD;
        state.srcAlphaBlendFactor = entry.blendEnable ? entry.srcAlpha : VK_BLEND_FACTOR_ONE;
        state.dstAlphaBlendFactor = entry.blendEnable ? entry.dstAlpha : VK_BLEND_FACTOR_ZERO;
        state.alphaBlendOp = VK_BLEND_OP_ADD;
        state.colorWriteMask = entry.writeMask;
        attachments.push_back(state);
    }
    const uint32_t attachmentCount = static_cast<uint32_t>(attachments.size());
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.logicOpEnable = VK_FALSE;
    blend.logicOp = VK_LOGIC_OP_COPY;
    blend.attachmentCount = attachmentCount;
    blend.pAttachments = attachmentCount ? attachments.data() : nullptr;

    const std::array<VkDynamicState, 2> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    // A caller's vertexInput wins over both layouts prepared above, whatever standardVertex says.
    info.pVertexInputState = config.vertexInput ? config.vertexInput : &vertexLayout;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = m_Layout;
    info.renderPass = config.renderPass;
    info.subpass = 0;
    // No derivative flag is set, so no base pipeline is used; -1 is the customary value for none.
    info.basePipelineIndex = -1;
    // Declared outside the branch because info.pNext may point to it until the create call
    // returns. When chained, its flags are used instead of info.flags, which is zero here. Without
    // the extension the request is dropped silently and an ordinary pipeline is built.
    VkPipelineCreateFlags2CreateInfo flags2{};
    if (config.indirectBindable && m_Context->supportsDeviceGeneratedCommandsEXT) {
        flags2.sType = VK_STRUCTURE_TYPE_PIPELINE_CREATE_FLAGS_2_CREATE_INFO;
        flags2.flags = VK_PIPELINE_CREATE_2_INDIRECT_BINDABLE_BIT_EXT;
        info.pNext = &flags2;
    }

    const VkResult result =
        vkCreateGraphicsPipelines(m_Context->device, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline);
    if (pipelineResult != nullptr) {
        *pipelineResult = result;
    }
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create graphics pipeline: %d", static_cast<int>(result));
        m_Pipeline = VK_NULL_HANDLE;
        return false;
    }
    // Recorded on success only, so the getters describe the last pipeline that was really built.
    m_RenderPass = config.renderPass;
    m_ColorBlendAttachmentCount = attachmentCount;
    if (config.createdMessage != nullptr) {
        ORVEK_LOG_INFO(RENDER, "%s", config.createdMessage);
    }
    return true;
}

void VulkanPipeline::Bind(VkCommandBuffer commandBuffer) const
{
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, m_Pipeline);
}

// The device comes from the caller. With a null device the handles are only forgotten, not
// destroyed. No submitted command buffer may still be using a variant.
void VulkanPipeline::DestroyPipelineVariants(VkDevice device)
{
    for (auto& [key, variant] : m_Variants) {
        if (variant != VK_NULL_HANDLE && device != VK_NULL_HANDLE) {
            vkDestroyPipeline(device, variant, nullptr);
        }
    }
    m_Variants.clear();
}

// Does not wait for the device, so the caller makes sure that no pending work uses the pipeline.
// The bindless layout and the render pass are borrowed and stay in their members.
void VulkanPipeline::Destroy()
{
    VkDevice device = m_Context ? m_Context->device : VK_NULL_HANDLE;
    DestroyPipelineVariants(device);
    if (device != VK_NULL_HANDLE) {
        if (m_Pipeline != VK_NULL_HANDLE)
            vkDestroyPipeline(device, m_Pipeline, nullptr);
        if (m_Layout != VK_NULL_HANDLE)
            vkDestroyPipelineLayout(device, m_Layout, nullptr);
        // A layout from the config or from CreateWithLayout belongs to the caller and may serve
        // other pipelines, so only one made here is destroyed.
        if (m_OwnsDescriptorSetLayout && m_DescriptorSetLayout != VK_NULL_HANDLE) {
            vkDestroyDescriptorSetLayout(device, m_DescriptorSetLayout, nullptr);
        }
    }
    // Nulling the handles is what makes a second call, including the destructor's, do nothing. It
    // also drops the reference to a borrowed layout.
    m_Pipeline = VK_NULL_HANDLE;
    m_Layout = VK_NULL_HANDLE;
    m_DescriptorSetLayout = VK_NULL_HANDLE;
}

} // namespace Orvek::Renderer
