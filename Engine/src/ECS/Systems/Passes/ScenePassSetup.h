#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Renderer/EmbeddedShaders.h"

namespace Orvek {
class IContentReader;
}

namespace Orvek::Renderer {
class BindlessResourceManager;
class CommandBufferPool;
class GPUCullingSystem;
class ThreadPool;
class VulkanContext;
class VulkanPipeline;
class VulkanRenderer;
class VulkanShader;
struct PipelineConfig;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class ShaderHotReload;

/// What the scene passes build their pipelines from; nothing is owned. Each pass loads its own built-in
/// shaders; a pass that lacks them builds nothing and records nothing.
struct ScenePassSetup {
    Renderer::VulkanContext* context = nullptr;
    const Renderer::VulkanRenderer* renderer = nullptr;    ///< the main pass and its sample count
    Renderer::BindlessResourceManager* bindless = nullptr; ///< set 1 of every scene pipeline; may be null
    /// The main mesh pipeline whose set layout the other scene pipelines share; null for the mesh pass itself.
    const Renderer::VulkanPipeline* mainPipeline = nullptr;
    VkRenderPass offscreenRenderPass = VK_NULL_HANDLE; ///< the render targets' pass; null builds no target pipelines
    Renderer::ShaderLookup shaders;                    ///< the built-in shaders; empty takes the program's own
    const IContentReader* content = nullptr;           ///< the scene's files (sprite images); null reads none
    bool backfaceCulling = false;
    bool wireframe = false;
    // What the passes start with (Start): the frame size, the switches and the shared workers.
    uint32_t width = 0; ///< the swapchain's size, 0 x 0 without one
    uint32_t height = 0;
    bool rayTracing = false;                             ///< ray tracing requested
    Renderer::ThreadPool* workers = nullptr;             ///< the render workers; null records serially
    Renderer::CommandBufferPool* commandPools = nullptr; ///< the workers' command pools; null records serially
    Renderer::GPUCullingSystem* culling = nullptr;       ///< GPU frustum culling; null without it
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

/// A module of the built-in shader fileName (for example "triangle.vert"); null when it is missing or cannot
/// be loaded.
std::unique_ptr<Renderer::VulkanShader> LoadPassShader(const ScenePassSetup& setup, const char* fileName);
/// Why a shader source could not be compiled again.
enum class ShaderSourceResult : uint8_t { Compiled, Unreadable, Broken };
/// Compiles fileName of the watched shader folder for stage into out (untouched on failure).
ShaderSourceResult CompileShaderSource(Renderer::VulkanContext* context, const ShaderHotReload& sources,
                                       const char* fileName, VkShaderStageFlagBits stage,
                                       std::unique_ptr<Renderer::VulkanShader>& out);

} // namespace Orvek::ECS
