#include "Renderer/PostProcessing/PostProcessing.h"

#include <cstring>
#include <filesystem>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/ImageMemory.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

namespace {

// The compiled shaders lie beside the program, as the scene's do.
const char* const kShaderDirectories[] = {"shaders", "bin/shaders", "Engine/shaders", "../Engine/shaders",
                                          "../../Engine/shaders"};

template <class Handle, class Destroy>
void DestroyHandle(VkDevice device, Handle& handle, Destroy destroy)
{
    if (handle != VK_NULL_HANDLE) {
        destroy(device, handle, nullptr);
        handle = VK_NULL_HANDLE;
    }
}

VkDescriptorSetLayoutBinding Binding(uint32_t binding, VkDescriptorType type, VkShaderStageFlags stage)
{
    VkDescriptorSetLayoutBinding result{};
    result.binding = binding;
    result.descriptorType = type;
    result.descriptorCount = 1;
    result.stageFlags = stage;
    return result;
}

} // namespace

PostProcessing::PostProcessing() = default;

PostProcessing::~PostProcessing()
{
    Shutdown();
    m_UniformBuffer.reset();
}

bool PostProcessing::Initialize(VulkanContext* context, VkRenderPass renderPass, uint32_t width, uint32_t height,
                                VulkanRenderer* renderer)
{
    if (m_Initialized) {
        return true;
    }
    m_Context = context;
    m_Renderer = renderer;
    m_RenderPass = renderPass;
    m_Width = width;
    m_Height = height;
    m_Settings.screenWidth = width;
    m_Settings.screenHeight = height;
    ORVEK_LOG_INFO(RENDER, "Initializing post-processing (%ux%u)", width, height);

    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE || !CreateSampler(m_SceneSampler)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create PP scene sampler");
        return false;
    }
    m_UniformBuffer = std::make_unique<VulkanBuffer>(m_Context);
    if (!m_UniformBuffer->Create(ECS::kPostProcessUniformBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process uniform buffer");
        m_UniformBuffer.reset();
        // A failed start leaves nothing behind: the player drops the stage without shutting it down.
        DestroyHandle(m_Context->device, m_SceneSampler, vkDestroySampler);
        return false;
    }
    if (!CreateDescriptorSets()) {
        ORVEK_LOG_WARN(RENDER, "Failed to create post-process descriptor sets - effects disabled");
    }
    if (m_DescriptorSetLayout == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "PP descriptor set layout is NULL - cannot create pipeline");
    } else if (CreatePipeline()) {
        ORVEK_LOG_INFO(RENDER, "PP pipeline created OK - handle=%p renderPass=%p", static_cast<void*>(m_Pipeline),
                       static_cast<void*>(m_RenderPass));
    } else {
        ORVEK_LOG_ERROR(RENDER, "PP PIPELINE CREATION FAILED - renderPass=%p layout=%p",
                        static_cast<void*>(m_RenderPass), static_cast<void*>(m_DescriptorSetLayout));
    }
    if (!CreateTAAResources()) {
        ORVEK_LOG_WARN(RENDER, "TAA resources not created - TAA disabled (compute shader may need compilation)");
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Post-processing initialized");
    return true;
}

bool PostProcessing::CreateSampler(VkSampler& outSampler) const
{
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.minLod = 0.0f;
    info.maxLod = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.compareEnable = VK_FALSE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    return vkCreateSampler(m_Context->device, &info, nullptr, &outSampler) == VK_SUCCESS;
}

std::unique_ptr<VulkanShader> PostProcessing::LoadModule(const char* fileName) const
{
    for (const char* directory : kShaderDirectories) {
        const std::filesystem::path path = std::filesystem::path(directory) / fileName;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            continue;
        }
        auto shader = std::make_unique<VulkanShader>(m_Context);
        if (!shader->LoadFromFile(path.string())) {
            return nullptr;
        }
        return shader;
    }
    return nullptr;
}

bool PostProcessing::CreateDescriptorSets()
{
    if (m_Context == nullptr) {
        return false;
    }
    const VkDevice device = m_Context->device;
    const VkDescriptorSetLayoutBinding bindings[] = {
        Binding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
        Binding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_FRAGMENT_BIT),
        Binding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
        Binding(3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
    };
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 4;
    layoutInfo.pBindings = bindings;
    if (vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &m_DescriptorSetLayout) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process descriptor set layout");
        return false;
    }
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3},
                                          {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &m_DescriptorPool) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process descriptor pool");
        return false;
    }
    VkDescriptorSetAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocInfo.descriptorPool = m_DescriptorPool;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &m_DescriptorSetLayout;
    if (vkAllocateDescriptorSets(device, &allocInfo, &m_DescriptorSet) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate post-process descriptor set");
        return false;
    }
    if (!CreateSampler(m_LutSampler)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create LUT sampler");
        return false;
    }
    VkDescriptorBufferInfo bufferInfo{};
    bufferInfo.buffer = m_UniformBuffer->GetBuffer();
    bufferInfo.offset = 0;
    bufferInfo.range = ECS::kPostProcessUniformBufferSize;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = m_DescriptorSet;
    write.dstBinding = 1;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = &bufferInfo;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    ORVEK_LOG_INFO(RENDER, "Post-process descriptor sets created");
    return true;
}

bool PostProcessing::CreatePipeline()
{
    if (m_Context == nullptr || m_RenderPass == VK_NULL_HANDLE) {
        return false;
    }
    const VkDevice device = m_Context->device;
    std::unique_ptr<VulkanShader> vertex = LoadModule("postprocess.vert.spv");
    if (!vertex) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process vertex shader module");
        return false;
    }
    std::unique_ptr<VulkanShader> fragment = LoadModule("postprocess.frag.spv");
    if (!fragment) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process fragment shader module");
        return false;
    }
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &m_DescriptorSetLayout;
    if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &m_PipelineLayout) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process pipeline layout");
        m_PipelineLayout = VK_NULL_HANDLE;
        return false;
    }

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex->GetModule();
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment->GetModule();
    stages[1].pName = "main";
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    // The main pass is the one the player hands over: its subpass has the colour and the velocity attachment
    // and the main pipelines' sample count, and a pipeline must match both to be valid for it.
    const bool mainPass = m_Renderer != nullptr && m_RenderPass == m_Renderer->renderPass;
    const uint32_t attachments = mainPass ? 2u : 1u;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples =
        mainPass ? static_cast<VkSampleCountFlagBits>(m_Renderer->msaaSamples) : VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    VkPipelineColorBlendAttachmentState blend[2]{};
    blend[0].colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    blend[1].colorWriteMask = 0; // the velocity attachment is the scene's, not the stage's
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.attachmentCount = attachments;
    colorBlend.pAttachments = blend;
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;

    VkGraphicsPipelineCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = m_PipelineLayout;
    info.renderPass = m_RenderPass;
    info.subpass = 0;
    const VkResult result = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline);
    fragment.reset();
    vertex.reset();
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process pipeline: %d", static_cast<int>(result));
        m_Pipeline = VK_NULL_HANDLE;
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Post-process pipeline created");
    return true;
}

bool PostProcessing::CreateTAAResources()
{
    if (m_Context == nullptr || m_Width == 0 || m_Height == 0) {
        return false;
    }
    const VkDevice device = m_Context->device;
    for (uint32_t i = 0; i < 2; ++i) {
        VkImageCreateInfo imageInfo{};
        imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = kHistoryFormat;
        imageInfo.extent = {m_Width, m_Height, 1};
        imageInfo.mipLevels = 1;
        imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
        imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        if (vkCreateImage(device, &imageInfo, nullptr, &m_HistoryImages[i]) != VK_SUCCESS) {
            ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create history image %u", i);
            m_HistoryImages[i] = VK_NULL_HANDLE;
            DestroyTAAResources();
            return false;
        }
        const ImageMemoryResult memory =
            AllocateImageMemory(*m_Context, m_HistoryImages[i], VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, m_HistoryMemory[i]);
        if (memory == ImageMemoryResult::NoMemoryType || memory == ImageMemoryResult::AllocateFailed) {
            ORVEK_LOG_ERROR(RENDER, "TAA: Failed to allocate history memory %u", i);
            DestroyTAAResources();
            return false;
        }
        if (memory == ImageMemoryResult::BindFailed) {
            ORVEK_LOG_ERROR(RENDER, "TAA: Failed to bind history image memory %u", i);
            DestroyTAAResources();
            return false;
        }
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = m_HistoryImages[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = kHistoryFormat;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkCreateImageView(device, &viewInfo, nullptr, &m_HistoryViews[i]) != VK_SUCCESS) {
            ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create history view %u", i);
            m_HistoryViews[i] = VK_NULL_HANDLE;
            DestroyTAAResources();
            return false;
        }
    }
    if (!CreateSampler(m_TaaSampler)) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create sampler");
        m_TaaSampler = VK_NULL_HANDLE;
        DestroyTAAResources();
        return false;
    }
    if (!CreateTAAComputePipeline()) {
        ORVEK_LOG_WARN(RENDER, "TAA: Compute pipeline creation failed (shader may need compilation)");
        DestroyTAAResources();
        return false;
    }
    m_HistoryIndex = 0;
    m_TaaReady = true;
    ORVEK_LOG_INFO(RENDER, "TAA resources created (%ux%u)", m_Width, m_Height);
    return true;
}

bool PostProcessing::CreateTAAComputePipeline()
{
    if (m_Context == nullptr) {
        return false;
    }
    const VkDevice device = m_Context->device;
    const VkDescriptorSetLayoutBinding bindings[] = {
        Binding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_COMPUTE_BIT),
        Binding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_COMPUTE_BIT),
        Binding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_COMPUTE_BIT),
        Binding(3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_COMPUTE_BIT),
        Binding(4, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_SHADER_STAGE_COMPUTE_BIT),
    };
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 5;
    layoutInfo.pBindings = bindings;
    if (vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &m_TaaDescriptorSetLayout) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create descriptor set layout");
        m_TaaDescriptorSetLayout = VK_NULL_HANDLE;
        return false;
    }
    VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(TAAParams)};
    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &m_TaaDescriptorSetLayout;
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &range;
    if (vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &m_TaaPipelineLayout) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create pipeline layout");
        m_TaaPipelineLayout = VK_NULL_HANDLE;
        return false;
    }
    std::unique_ptr<VulkanShader> module = LoadModule("taa_resolve.comp.spv");
    if (!module) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to load embedded taa_resolve.comp shader");
        return false;
    }
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module->GetModule();
    info.stage.pName = "main";
    info.layout = m_TaaPipelineLayout;
    const VkResult result = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &m_TaaPipeline);
    module.reset();
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create compute pipeline");
        m_TaaPipeline = VK_NULL_HANDLE;
        return false;
    }
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 2}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 2;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &m_TaaDescriptorPool) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create descriptor pool");
        m_TaaDescriptorPool = VK_NULL_HANDLE;
        return false;
    }
    const VkDescriptorSetLayout layouts[2] = {m_TaaDescriptorSetLayout, m_TaaDescriptorSetLayout};
    VkDescriptorSetAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocInfo.descriptorPool = m_TaaDescriptorPool;
    allocInfo.descriptorSetCount = 2;
    allocInfo.pSetLayouts = layouts;
    if (vkAllocateDescriptorSets(device, &allocInfo, m_TaaDescriptorSets) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to allocate descriptor sets");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "TAA compute pipeline created");
    return true;
}

void PostProcessing::DestroyTAAResources()
{
    if (m_Context == nullptr) {
        return;
    }
    const VkDevice device = m_Context->device;
    m_TaaReady = false;
    DestroyHandle(device, m_TaaPipeline, vkDestroyPipeline);
    DestroyHandle(device, m_TaaPipelineLayout, vkDestroyPipelineLayout);
    DestroyHandle(device, m_TaaDescriptorPool, vkDestroyDescriptorPool);
    m_TaaDescriptorSets[0] = VK_NULL_HANDLE;
    m_TaaDescriptorSets[1] = VK_NULL_HANDLE;
    DestroyHandle(device, m_TaaDescriptorSetLayout, vkDestroyDescriptorSetLayout);
    DestroyHandle(device, m_TaaSampler, vkDestroySampler);
    for (uint32_t i = 0; i < 2; ++i) {
        DestroyHandle(device, m_HistoryViews[i], vkDestroyImageView);
        DestroyHandle(device, m_HistoryImages[i], vkDestroyImage);
        DestroyHandle(device, m_HistoryMemory[i], vkFreeMemory);
    }
}

void PostProcessing::DestroyLUT()
{
    if (m_Context == nullptr) {
        return;
    }
    const VkDevice device = m_Context->device;
    DestroyHandle(device, m_LutView, vkDestroyImageView);
    DestroyHandle(device, m_LutImage, vkDestroyImage);
    DestroyHandle(device, m_LutMemory, vkFreeMemory);
    m_LutLoaded = false;
}

void PostProcessing::DestroyBuffers()
{
    if (m_Context == nullptr) {
        return;
    }
    const VkDevice device = m_Context->device;
    for (uint32_t i = 0; i < 3; ++i) {
        DestroyHandle(device, m_AuxBuffers[i], vkDestroyBuffer);
        DestroyHandle(device, m_AuxMemory[i], vkFreeMemory);
    }
    m_AuxBuffersCreated = false;
}

void PostProcessing::DestroyPipelineObjects()
{
    const VkDevice device = m_Context->device;
    DestroyHandle(device, m_Pipeline, vkDestroyPipeline);
    DestroyHandle(device, m_PipelineLayout, vkDestroyPipelineLayout);
}

void PostProcessing::Shutdown()
{
    if (!m_Initialized || m_Context == nullptr) {
        return;
    }
    m_Context->WaitIdle();
    const VkDevice device = m_Context->device;
    DestroyPipelineObjects();
    DestroyHandle(device, m_DescriptorPool, vkDestroyDescriptorPool);
    m_DescriptorSet = VK_NULL_HANDLE;
    DestroyHandle(device, m_DescriptorSetLayout, vkDestroyDescriptorSetLayout);
    DestroyTAAResources();
    DestroyBuffers();
    DestroyLUT();
    DestroyHandle(device, m_LutSampler, vkDestroySampler);
    m_UniformBuffer.reset();
    DestroyHandle(device, m_SceneSampler, vkDestroySampler);
    m_Initialized = false;
    ORVEK_LOG_INFO(RENDER, "Post-processing shutdown");
}

void PostProcessing::OnRenderPassChanged(VkRenderPass renderPass)
{
    if (!m_Initialized || m_DescriptorSetLayout == VK_NULL_HANDLE) {
        return;
    }
    // The renderer replaced its pass after waiting for its frames, so the old pipeline is unused.
    m_Context->WaitIdle();
    DestroyPipelineObjects();
    m_RenderPass = renderPass;
    if (!CreatePipeline()) {
        ORVEK_LOG_ERROR(RENDER, "PP PIPELINE CREATION FAILED - renderPass=%p layout=%p",
                        static_cast<void*>(m_RenderPass), static_cast<void*>(m_DescriptorSetLayout));
    }
}

void PostProcessing::Resize(uint32_t width, uint32_t height)
{
    if (!m_Initialized || width == 0 || height == 0 || (width == m_Width && height == m_Height)) {
        return;
    }
    m_Width = width;
    m_Height = height;
    m_Settings.screenWidth = width;
    m_Settings.screenHeight = height;
    m_Context->WaitIdle();
    DestroyTAAResources();
    if (!CreateTAAResources()) {
        ORVEK_LOG_WARN(RENDER, "TAA resources not created - TAA disabled (compute shader may need compilation)");
    }
}

uint32_t PostProcessing::CountLiveObjects() const
{
    uint32_t count = 0;
    const auto add = [&count](auto handle) {
        if (handle != VK_NULL_HANDLE) {
            ++count;
        }
    };
    add(m_SceneSampler);
    add(m_Pipeline);
    add(m_PipelineLayout);
    add(m_DescriptorSetLayout);
    add(m_DescriptorPool);
    add(m_LutImage);
    add(m_LutMemory);
    add(m_LutView);
    add(m_LutSampler);
    for (uint32_t i = 0; i < 3; ++i) {
        add(m_AuxBuffers[i]);
        add(m_AuxMemory[i]);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        add(m_HistoryImages[i]);
        add(m_HistoryMemory[i]);
        add(m_HistoryViews[i]);
    }
    add(m_TaaSampler);
    add(m_TaaPipeline);
    add(m_TaaPipelineLayout);
    add(m_TaaDescriptorSetLayout);
    add(m_TaaDescriptorPool);
    if (m_UniformBuffer) {
        ++count;
    }
    return count;
}

} // namespace Orvek::Renderer
