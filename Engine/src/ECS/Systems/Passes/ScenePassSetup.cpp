/*
 * Shared steps from which the scene passes make their pipelines and shader modules. A pass turns
 * its few varying states into a full config, then has the pipeline built on the main mesh
 * pipeline's set layout, so the mesh pipeline must exist first. Modules come either from the
 * built-in shaders or, on a hot reload, from source text compiled again.
 */
#include "ECS/Systems/Passes/ScenePassSetup.h"

#include "ECS/Systems/ShaderHotReload.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::ECS {

Renderer::PipelineConfig ScenePassConfig(VkRenderPass renderPass, int32_t samples, uint32_t colorAttachments,
                                         const ScenePipelineState& state)
{
    Renderer::PipelineConfig config;
    config.renderPass = renderPass;
    config.topology = state.topology;
    // Depth is tested even when state.depthWrite is false: such a draw is still tested against the
    // depth already there but leaves it unchanged.
    config.depthTestEnable = true;
    config.depthWriteEnable = state.depthWrite;
    config.cullMode = state.cullMode;
    config.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    config.polygonMode = state.polygonMode;
    // Vulkan's sample count bits equal the counts themselves, so 4 becomes VK_SAMPLE_COUNT_4_BIT;
    // samples must be a power of two from 1 to 64.
    config.samples = static_cast<VkSampleCountFlagBits>(samples);
    config.hasColorAttachments = true;
    config.blendEnable = state.blend;
    config.colorAttachmentCount = colorAttachments;
    return config;
}

Renderer::PipelineConfig MainPassConfig(const Renderer::VulkanRenderer& renderer, const ScenePipelineState& state)
{
    return ScenePassConfig(renderer.renderPass, renderer.msaaSamples, 2, state);
}

std::unique_ptr<Renderer::VulkanPipeline> BuildOnMainLayout(const ScenePassSetup& setup,
                                                            const Renderer::PipelineConfig& config,
                                                            const Renderer::VulkanShader* vertex,
                                                            const Renderer::VulkanShader* fragment, const char* failure)
{
    // Without a main pipeline there is no layout to share; this null is returned without logging,
    // unlike a failed creation.
    if (setup.mainPipeline == nullptr) {
        return nullptr;
    }
    auto built = std::make_unique<Renderer::VulkanPipeline>(setup.context);
    // Set before CreateWithLayout, since a pipeline's layout is fixed once it is created.
    if (setup.bindless != nullptr) {
        built->SetBindlessSetLayout(setup.bindless->GetSetLayout());
    }
    if (!built->CreateWithLayout(config, vertex, fragment, setup.mainPipeline->GetDescriptorSetLayout())) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: %s", failure);
        return nullptr;
    }
    return built;
}

std::unique_ptr<Renderer::VulkanShader> LoadPassShader(const ScenePassSetup& setup, const char* fileName)
{
    return Renderer::LoadEmbeddedShader(setup.context, fileName, setup.shaders);
}

ShaderSourceResult CompileShaderSource(Renderer::VulkanContext* context, const ShaderHotReload& sources,
                                       const char* fileName, VkShaderStageFlagBits stage,
                                       std::unique_ptr<Renderer::VulkanShader>& out)
{
    std::string text;
    if (!sources.ReadSource(fileName, text)) {
        return ShaderSourceResult::Unreadable;
    }
    // Compiled into a local first, so a broken source leaves whatever module out already holds.
    auto shader = std::make_unique<Renderer::VulkanShader>(context);
    if (!shader->CompileFromGLSL(text, stage, sources.GetDirectory())) {
        return ShaderSourceResult::Broken;
    }
    out = std::move(shader);
    return ShaderSourceResult::Compiled;
}

} // namespace Orvek::ECS
