#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

namespace Orvek::Renderer {
class BindlessResourceManager;
class VulkanContext;
class VulkanPipeline;
class VulkanRenderer;
class VulkanShader;
struct PipelineConfig;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

/// What the scene passes build their pipelines from; nothing is owned. A pass that lacks its shaders builds
/// nothing and records nothing.
struct ScenePassSetup {
    Renderer::VulkanContext* context = nullptr;
    const Renderer::VulkanRenderer* renderer = nullptr;    ///< the main pass and its sample count
    Renderer::BindlessResourceManager* bindless = nullptr; ///< set 1 of every scene pipeline; may be null
    const Renderer::VulkanShader* vertexShader = nullptr;
    const Renderer::VulkanShader* fragmentShader = nullptr;
    const Renderer::VulkanShader* outlineVertexShader = nullptr;
    const Renderer::VulkanShader* outlineFragmentShader = nullptr; ///< also the wireframe overlay's
    const Renderer::VulkanShader* shadowVertexShader = nullptr;    ///< depth-only casters
    const Renderer::VulkanShader* skyVertexShader = nullptr;
    const Renderer::VulkanShader* skyFragmentShader = nullptr;
    /// The main mesh pipeline whose set layout the other scene pipelines share; null for the mesh pass itself.
    const Renderer::VulkanPipeline* mainPipeline = nullptr;
    VkRenderPass offscreenRenderPass = VK_NULL_HANDLE; ///< the render targets' pass; null builds no target pipelines
    bool backfaceCulling = false;
    bool wireframe = false;
};

/// Fixed state of one scene pipeline.
struct ScenePipelineState {
    VkPrimitiveTopology topology;
    bool depthWrite;
    VkCullModeFlags cullMode;
    VkPolygonMode polygonMode;
    bool blend;
};

/// A scene pipeline on renderPass with its sample and colour-attachment counts.
Renderer::PipelineConfig ScenePassConfig(VkRenderPass renderPass, int32_t samples, uint32_t colorAttachments,
                                         const ScenePipelineState& state);
/// A scene pipeline in the renderer's main pass: colour and velocity attachments, the renderer's sample count.
Renderer::PipelineConfig MainPassConfig(const Renderer::VulkanRenderer& renderer, const ScenePipelineState& state);
/// A pipeline on the main pipeline's set layout (so every scene set binds to it); null, logged with failure.
std::unique_ptr<Renderer::VulkanPipeline>
BuildOnMainLayout(const ScenePassSetup& setup, const Renderer::PipelineConfig& config,
                  const Renderer::VulkanShader* vertex, const Renderer::VulkanShader* fragment, const char* failure);

} // namespace Orvek::ECS
