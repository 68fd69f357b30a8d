/*
 * Builds the Vulkan objects for drawing ImGui's triangles over the scene: a small render pass that
 * keeps the image's contents, a layout for one texture, and a pipeline for the main render pass.
 * Create clears whatever an earlier call left, then makes the three in that order, because the
 * pipeline takes the layout as input; a failure at any step destroys them all and returns false.
 * The colour format decides the fragment shader and the blending, so a change of format, sample
 * count or main pass calls for a new Create.
 */
#include "GUI/GuiPassPipeline.h"

#include <imgui.h>

#include <cstddef>
#include <memory>
#include <string>

#include "Logging/Logger.h"
#include "Renderer/EmbeddedShaders.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::GUI {

namespace {

constexpr uint32_t kPushConstantBytes = sizeof(float) * 4; // scale and translate, as the back-end pushes them

// Only these three 8-bit sRGB formats count; any other format takes the plain shader and blending.
bool IsSrgb(VkFormat format)
{
    return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB ||
           format == VK_FORMAT_A8B8G8R8_SRGB_PACK32;
}

} // namespace

// A null context is accepted here and makes Create log an error and return false.
GuiPassPipeline::GuiPassPipeline(Renderer::VulkanContext* context) : m_Context(context) {}

GuiPassPipeline::~GuiPassPipeline() { Destroy(); }

bool GuiPassPipeline::Create(VkRenderPass mainPass, VkFormat colorFormat, VkSampleCountFlagBits samples)
{
    // Vulkan forbids destroying objects the GPU still uses, so frames drawn with the old pipeline
    // must have finished before a repeated call.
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
    // Loading keeps the scene already drawn under the GUI. The layout is the same before and
    // after, so the pass changes no image layout.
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
    VkRenderPass pass = VK_NULL_HANDLE;
    const VkResult result = vkCreateRenderPass(m_Context->device, &info, nullptr, &pass);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: the back-end's render pass failed (%d)", static_cast<int>(result));
        return false;
    }
    m_BackendPass.Reset(m_Context, pass);
    return true;
}

bool GuiPassPipeline::CreateLayout()
{
    VkResult result = VK_SUCCESS;
    m_SetLayout.Reset(m_Context,
                      Renderer::CreateSetLayout(m_Context->device,
                                                {Renderer::SetBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                                                                      VK_SHADER_STAGE_FRAGMENT_BIT)},
                                                &result));
    if (!m_SetLayout) {
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: descriptor set layout failed (%d)", static_cast<int>(result));
        return false;
    }
    return true;
}

bool GuiPassPipeline::CreatePipeline(VkRenderPass mainPass, VkSampleCountFlagBits samples, bool srgbTarget)
{
    // On an sRGB target the GUI's colours mix as in sRGB space: per channel with two-source blending, else
    // through one shared blend factor.
    const bool twoSource = srgbTarget && m_Context->supportsDualSrcBlend;
    // The shader must fit the blend state set below: gui_srgb.frag is chosen exactly when the
    // blending reads a second shader output.
    const char* fragmentFile = !srgbTarget ? "gui.frag" : twoSource ? "gui_srgb.frag" : "gui_srgb_shared.frag";
    const std::unique_ptr<Renderer::VulkanShader> vertex = Renderer::LoadEmbeddedShader(m_Context, "gui.vert");
    const std::unique_ptr<Renderer::VulkanShader> fragment = Renderer::LoadEmbeddedShader(m_Context, fragmentFile);
    if (!vertex || !fragment) {
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: the GUI shaders (gui.vert, %s) could not be loaded", fragmentFile);
        return false;
    }

    Renderer::PipelineConfig config;
    config.renderPass = mainPass;
    config.depthTestEnable = false;
    config.depthWriteEnable = false;
    config.cullMode = VK_CULL_MODE_NONE;
    config.samples = samples;
    config.standardVertex = false;
    config.vertexBindings = {{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX}};
    // These offsets follow ImGui's own vertex struct. The colour is read as UNORM, so byte 255
    // arrives as 1.0 and 128 as about 0.502, with no sRGB decoding.
    config.vertexAttributes = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, pos))},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, uv))},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(offsetof(ImDrawVert, col))},
    };
    Renderer::ColorAttachmentBlend colour;
    colour.blendEnable = true;
    if (twoSource) {
        // The result is the shader's first output plus the target times its second: a target red
        // of 0.8 and a second output of 0.25 leave 0.2 of the scene's red.
        colour.srcColor = VK_BLEND_FACTOR_ONE;
        colour.dstColor = VK_BLEND_FACTOR_SRC1_COLOR;
    }
    colour.dstAlpha = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    // Vulkan wants a blend state for each colour attachment, so the velocity target needs an entry
    // even though nothing is written to it.
    Renderer::ColorAttachmentBlend velocity;
    velocity.writeMask = 0; // the scene's velocity stays as it was
    config.colorBlends = {colour, velocity};
    config.pushConstantRanges = {{VK_SHADER_STAGE_VERTEX_BIT, 0, kPushConstantBytes}};
    config.setLayouts = {m_SetLayout.Get()};
    config.createdMessage = nullptr;
    m_Pipeline = std::make_unique<Renderer::VulkanPipeline>(m_Context);
    if (!m_Pipeline->Create(config, vertex.get(), fragment.get())) {
        m_Pipeline.reset();
        ORVEK_LOG_ERROR(EDITOR, "GuiPassPipeline: pipeline creation failed");
        return false;
    }
    return true;
}

VkPipeline GuiPassPipeline::Pipeline() const { return m_Pipeline ? m_Pipeline->GetPipeline() : VK_NULL_HANDLE; }

// Also runs on empty members, at Create's start and on its failure path; afterwards Pipeline
// returns a null handle.
void GuiPassPipeline::Destroy()
{
    m_Pipeline.reset();
    m_SetLayout.Reset();
    m_BackendPass.Reset();
}

} // namespace Orvek::GUI
