#include <vulkan/vulkan.h>

#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Logging/Logger.h"
#include "Renderer/IRenderBackend.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::ECS {

void RenderSystem::SetupShaderWatchers()
{
    if (!shaderHotReloadEnabled) {
        return;
    }
    const std::string directory = ShaderHotReload::FindShaderDirectory();
    const auto main = [this](const std::string&) { ReloadMainShaders(); };
    const auto shadow = [this](const std::string&) { ReloadShadowShaders(); };
    const auto sky = [this](const std::string&) { ReloadSkyboxShaders(); };
    const auto effects = [this](const std::string&) { ReloadEffectShaders(); };
    // Every fragment variant is watched; the reload reads the one in use.
    m_ShaderHotReload->Setup(directory, {{"triangle.vert", main},
                                         {"triangle.frag", main},
                                         {"triangle_bindless.frag", main},
                                         {"triangle_no_cube_array.frag", main},
                                         {"triangle_bindless_no_cube_array.frag", main},
                                         {"shadow.vert", shadow},
                                         {"skybox.vert", sky},
                                         {"skybox.frag", sky},
                                         {"grass.vert", effects},
                                         {"grass.frag", effects},
                                         {"shrub.vert", effects},
                                         {"shrub.frag", effects},
                                         {"tree.vert", effects},
                                         {"tree.frag", effects},
                                         {"particle.vert", effects},
                                         {"particle.frag", effects},
                                         {"fluid.vert", effects},
                                         {"fluid.frag", effects},
                                         {"sprite.vert", effects},
                                         {"sprite.frag", effects},
                                         {"sprite_lit.vert", effects},
                                         {"sprite_lit.frag", effects}});
}

void RenderSystem::ReloadShadowShaders()
{
    const std::string& directory = m_ShaderHotReload->GetDirectory();
    if (directory.empty() || renderer == nullptr || !initialized || m_ShadowPass->GetShadowMap() == nullptr ||
        m_ShadowPass->GetPipeline() == nullptr) {
        return;
    }
    std::string source;
    if (!m_ShaderHotReload->ReadSource("shadow.vert", source)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read shadow.vert");
        return;
    }
    auto shader = std::make_unique<Renderer::VulkanShader>(Context());
    if (!shader->CompileFromGLSL(source, VK_SHADER_STAGE_VERTEX_BIT, directory)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: shadow.vert compilation failed");
        return;
    }
    // One waiting vertex slot: a shadow reload replaces a main vertex module still waiting there.
    reloadedVertexShader = std::move(shader);
    m_PendingRecreation = PendingRecreation::ShadowShader;
}

void RenderSystem::ReloadSkyboxShaders()
{
    const std::string& directory = m_ShaderHotReload->GetDirectory();
    if (directory.empty() || renderer == nullptr || !initialized || m_SkyPass->GetPipeline() == nullptr) {
        return;
    }
    std::string vertexSource;
    std::string fragmentSource;
    if (!m_ShaderHotReload->ReadSource("skybox.vert", vertexSource) ||
        !m_ShaderHotReload->ReadSource("skybox.frag", fragmentSource)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read skybox shader files");
        return;
    }
    auto vertex = std::make_unique<Renderer::VulkanShader>(Context());
    if (!vertex->CompileFromGLSL(vertexSource, VK_SHADER_STAGE_VERTEX_BIT, directory)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: skybox.vert compilation failed");
        return;
    }
    auto fragment = std::make_unique<Renderer::VulkanShader>(Context());
    if (!fragment->CompileFromGLSL(fragmentSource, VK_SHADER_STAGE_FRAGMENT_BIT, directory)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: skybox.frag compilation failed");
        return;
    }
    // Kept for the rebuild, so the edit shows.
    reloadedSkyVertexShader = std::move(vertex);
    reloadedSkyFragmentShader = std::move(fragment);
    m_PendingRecreation = PendingRecreation::SkyboxPipeline;
}

void RenderSystem::ApplyReloadedShadowShader()
{
    if (!reloadedVertexShader) {
        DropReloadedShaders();
        return;
    }
    if (renderer != nullptr) {
        renderer->WaitIdle();
    }
    shadowVertexShader = std::move(reloadedVertexShader);
    DropReloadedShaders();
    RecreateEffectPipelinesForRenderPass(true);
    ORVEK_LOG_INFO(RENDER, "Shader hot-reload: shadow vertex shader reloaded successfully");
}

void RenderSystem::ApplyReloadedSkyShaders()
{
    if (!reloadedSkyVertexShader || !reloadedSkyFragmentShader) {
        DropReloadedShaders();
        return;
    }
    // Frames in flight may still draw with the old sky pipeline.
    if (renderer != nullptr) {
        renderer->WaitIdle();
    }
    skyVertexShader = std::move(reloadedSkyVertexShader);
    skyFragmentShader = std::move(reloadedSkyFragmentShader);
    DropReloadedShaders();
    m_SkyPass->ReleasePipelines();
    m_SkyPass->RebuildPipelines(PassSetup());
    ORVEK_LOG_INFO(RENDER, "Shader hot-reload: skybox shaders reloaded successfully");
}

void RenderSystem::ReloadEffectShaders()
{
    const std::string& directory = m_ShaderHotReload->GetDirectory();
    if (directory.empty() || !initialized) {
        return;
    }
    // Each renderer keeps its running pipeline when a source is missing or does not compile.
    if (m_EffectsPass && m_EffectsPass->ReloadShaders(directory)) {
        ORVEK_LOG_INFO(RENDER, "Shader hot-reload: effect shaders reloaded successfully");
    }
    if (m_SpritePass && m_SpritePass->ReloadShaders(directory)) {
        ORVEK_LOG_INFO(RENDER, "Shader hot-reload: sprite shaders reloaded successfully");
    }
}

void RenderSystem::ReloadMainShaders()
{
    const std::string& directory = m_ShaderHotReload->GetDirectory();
    if (directory.empty() || renderer == nullptr || !initialized) {
        return;
    }
    const char* fragmentName = MainFragmentSource(bindless != nullptr, Context()->supportsImageCubeArray);
    std::string vertexSource;
    std::string fragmentSource;
    if (!m_ShaderHotReload->ReadSource("triangle.vert", vertexSource)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read %s/triangle.vert", directory.c_str());
        return;
    }
    if (!m_ShaderHotReload->ReadSource(fragmentName, fragmentSource)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read %s/%s", directory.c_str(), fragmentName);
        return;
    }
    auto vertex = std::make_unique<Renderer::VulkanShader>(Context());
    if (!vertex->CompileFromGLSL(vertexSource, VK_SHADER_STAGE_VERTEX_BIT, directory)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: triangle.vert compilation failed, keeping old shader");
        return;
    }
    auto fragment = std::make_unique<Renderer::VulkanShader>(Context());
    if (!fragment->CompileFromGLSL(fragmentSource, VK_SHADER_STAGE_FRAGMENT_BIT, directory)) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: %s compilation failed, keeping old shader", fragmentName);
        return;
    }
    reloadedVertexShader = std::move(vertex);
    reloadedFragmentShader = std::move(fragment);
    m_PendingRecreation = PendingRecreation::MainShaders;
}

void RenderSystem::ApplyReloadedMainShaders()
{
    if (!reloadedVertexShader || !reloadedFragmentShader) {
        DropReloadedShaders();
        return;
    }
    // Pipelines of frames in flight still use the old modules' code; wait before they go.
    if (renderer != nullptr) {
        renderer->WaitIdle();
    }
    vertexShader = std::move(reloadedVertexShader);
    fragmentShader = std::move(reloadedFragmentShader);
    RecreateEffectPipelinesForRenderPass(true);
    ORVEK_LOG_INFO(RENDER, "Shader hot-reload: main shaders reloaded successfully");
}

void RenderSystem::DropReloadedShaders()
{
    reloadedVertexShader.reset();
    reloadedFragmentShader.reset();
    reloadedSkyVertexShader.reset();
    reloadedSkyFragmentShader.reset();
}

} // namespace Orvek::ECS
