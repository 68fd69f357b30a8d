#pragma once

#include <vulkan/vulkan.h>

#include <memory>

#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {
class VulkanContext;
class VulkanPipeline;
} // namespace Orvek::Renderer

namespace Orvek::GUI {

/// What the GUI draws with inside the renderer's main pass. That pass has two colour targets (colour and
/// velocity) and accepts only pipelines with a blend state for each, while the GUI back-end builds its own
/// pipeline with one: so the GUI draws with this pipeline (colour blended, velocity untouched), and the
/// back-end builds its unused pipeline on a one-target twin of the pass, which this object also owns.
/// The pipeline's layout is defined exactly as the back-end's, so the back-end binds its sets and push
/// constants through its own layout.
class GuiPassPipeline {
public:
    explicit GuiPassPipeline(Renderer::VulkanContext* context);
    ~GuiPassPipeline();
    GuiPassPipeline(const GuiPassPipeline&) = delete;
    GuiPassPipeline& operator=(const GuiPassPipeline&) = delete;

    /// Builds both on the main pass with its colour format and sample count; false (logged) when the GUI
    /// shaders are missing or Vulkan refuses, with nothing left behind.
    bool Create(VkRenderPass mainPass, VkFormat colorFormat, VkSampleCountFlagBits samples);
    /// Destroys everything; harmless when nothing was built.
    void Destroy();

    VkPipeline Pipeline() const;
    /// The twin pass for the back-end's own pipeline.
    VkRenderPass BackendRenderPass() const { return m_BackendPass.Get(); }

private:
    bool CreateBackendPass(VkFormat colorFormat, VkSampleCountFlagBits samples);
    bool CreateLayout();
    bool CreatePipeline(VkRenderPass mainPass, VkSampleCountFlagBits samples, bool srgbTarget);

    Renderer::VulkanContext* m_Context;
    Renderer::VulkanOwned<VkRenderPass> m_BackendPass;
    Renderer::VulkanOwned<VkDescriptorSetLayout> m_SetLayout;
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline; ///< with its layout
};

} // namespace Orvek::GUI
