#pragma once

#include <memory>
#include <vector>

#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePass.h"

namespace Orvek::Renderer {
class VulkanContext;
class VulkanPipeline;
class VulkanShader;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

struct RenderFrameContext;
struct ScenePassSetup;

/// Wire lines drawn over the meshes whose mesh renderer asks for them, in the main pass only: the meshes' own
/// vertex stage (the main vertex shader) with the outline colour.
class WireframeOverlayPass : public IScenePass {
public:
    WireframeOverlayPass() = default;
    ~WireframeOverlayPass() override;
    WireframeOverlayPass(const WireframeOverlayPass&) = delete;
    WireframeOverlayPass& operator=(const WireframeOverlayPass&) = delete;

    /// Loads its shaders and builds the pipeline; nothing (logged) without line polygons on the device, or
    /// without its shaders.
    void Initialize(const ScenePassSetup& setup) override;
    void ReleasePipelines() override;
    void RebuildPipelines(const ScenePassSetup& setup) override;
    void Shutdown() override;
    /// The main vertex shader, which it follows (the mesh pass reports its failures).
    std::vector<const char*> ShaderSources() const override { return {"triangle.vert"}; }
    PendingRecreation ReloadShaders(const ShaderHotReload& sources) override;
    bool ApplyReloadedShaders() override;
    void Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const;

    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }

private:
    Renderer::VulkanContext* m_Context = nullptr;
    std::unique_ptr<Renderer::VulkanShader> m_VertexShader;
    std::unique_ptr<Renderer::VulkanShader> m_FragmentShader;
    std::unique_ptr<Renderer::VulkanShader> m_ReloadedVertex; ///< compiled by a reload, waiting
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
};

} // namespace Orvek::ECS
