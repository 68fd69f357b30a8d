#include "GUI/GuiPassPipeline.h"

#include <imgui.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::GUI {

namespace {

constexpr uint32_t kPushConstantBytes = sizeof(float) * 4; // scale and translate, as the back-end pushes them

bool IsSrgb(VkFormat format)
{
    return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB ||
           format == VK_FORMAT_A8B8G8R8_SRGB_PACK32;
}

} // namespace

GuiPassPipeline::GuiPassPipeline(Renderer::VulkanContext* context) : m_Context(context) {}

GuiPassPipeline::~GuiPassPipeline() { Destroy(); }

const char* GuiPassPipeline::FindShaderDirectory()
{
    static const char* const kCandidates[] = {"shaders", "bin/shaders", "Engine/shaders", "../Engine/shaders",
                                              "../../Engine/shaders"};
    for (const char* directory : kCandidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::path(directory) / "gui.vert.spv", error)) {
            return directory;
        }
    }
    return "";
}

bool GuiPassPipeline::Create(VkRenderPass mainPass, VkFormat colorFormat, VkSampleCountFlagBits samples)
{
    Destroy();
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE || mainPass == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: no device or main render pass");
        return false;
    }
    if (!CreateBackendPass(colorFormat, samples) || !CreateLayout() ||
        !CreatePipeline(mainPass, samples, IsSrgb(colorFormat))) {
        Destroy();
        return false;
    }
    return true;
}

bool GuiPassPipeline::CreateBackendPass(VkFormat colorFormat, VkSampleCountFlagBits samples)
{
    VkAttachmentDescription colour{};
    colour.format = colorFormat;
    colour.samples = samples;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colour.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &colour;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    const VkResult result = vkCreateRenderPass(m_Context->device, &info, nullptr, &m_BackendPass);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: the back-end's render pass failed (%d)", static_cast<int>(result));
        m_BackendPass = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

bool GuiPassPipeline::CreateLayout()
{
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = 1;
    setInfo.pBindings = &binding;
    VkResult result = vkCreateDescriptorSetLayout(m_Context->device, &setInfo, nullptr, &m_SetLayout);
    if (result != VK_SUCCESS) {
        m_SetLayout = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: descriptor set layout failed (%d)", static_cast<int>(result));
        return false;
    }
    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, kPushConstantBytes};
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &m_SetLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    result = vkCreatePipelineLayout(m_Context->device, &layoutInfo, nullptr, &m_Layout);
    if (result != VK_SUCCESS) {
        m_Layout = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: pipeline layout failed (%d)", static_cast<int>(result));
        return false;
    }
    return true;
}

bool GuiPassPipeline::CreatePipeline(VkRenderPass mainPass, VkSampleCountFlagBits samples, bool srgbTarget)
{
    const std::string directory = FindShaderDirectory();
    Renderer::VulkanShader vertex(m_Context);
    Renderer::VulkanShader fragment(m_Context);
    if (directory.empty() || !vertex.LoadFromFile(directory + "/gui.vert.spv") ||
        !fragment.LoadFromFile(directory + "/gui.frag.spv")) {
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: the GUI shaders (gui.vert.spv, gui.frag.spv) were not found");
        return false;
    }

    const VkBool32 srgb = srgbTarget ? VK_TRUE : VK_FALSE;
    const VkSpecializationMapEntry entry{0, 0, sizeof(VkBool32)};
    const VkSpecializationInfo specialization{1, &entry, sizeof(srgb), &srgb};
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex.GetModule();
    stages[0].pName = "main";
    stages[0].pSpecializationInfo = &specialization;
    stages[1] = stages[0];
    stages[1].pSpecializationInfo = nullptr;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment.GetModule();

    const VkVertexInputBindingDescription binding{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, pos))},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, uv))},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(offsetof(ImDrawVert, col))},
    };
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;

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
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = samples;
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;

    VkPipelineColorBlendAttachmentState blends[2]{};
    blends[0].blendEnable = VK_TRUE;
    blends[0].srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blends[0].dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blends[0].colorBlendOp = VK_BLEND_OP_ADD;
    blends[0].srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[0].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blends[0].alphaBlendOp = VK_BLEND_OP_ADD;
    blends[0].colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    blends[1].colorWriteMask = 0; // the scene's velocity stays as it was
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 2;
    blend.pAttachments = blends;

    const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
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
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = m_Layout;
    info.renderPass = mainPass;
    info.subpass = 0;
    const VkResult result =
        vkCreateGraphicsPipelines(m_Context->device, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline);
    if (result != VK_SUCCESS) {
        m_Pipeline = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: pipeline creation failed (%d)", static_cast<int>(result));
        return false;
    }
    return true;
}

void GuiPassPipeline::Destroy()
{
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return;
    }
    const VkDevice device = m_Context->device;
    if (m_Pipeline != VK_NULL_HANDLE) {
        vkDestroyPipeline(device, m_Pipeline, nullptr);
        m_Pipeline = VK_NULL_HANDLE;
    }
    if (m_Layout != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device, m_Layout, nullptr);
        m_Layout = VK_NULL_HANDLE;
    }
    if (m_SetLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device, m_SetLayout, nullptr);
        m_SetLayout = VK_NULL_HANDLE;
    }
    if (m_BackendPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device, m_BackendPass, nullptr);
        m_BackendPass = VK_NULL_HANDLE;
    }
}

} // namespace Orvek::GUI
