#pragma once

#include <memory>
#include <vector>

#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePass.h"

namespace Orvek::Renderer {
class VulkanPipeline;
class VulkanShader;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class MeshPass;
struct RenderFrameContext;
struct ScenePassSetup;

/// Wire lines drawn over the meshes whose mesh renderer asks for them, in the main pass only: the mesh pass's
/// vertex shader with the outline colour, rebuilt whenever the mesh pass's pipelines are.
class WireframeOverlayPass : public IScenePass {
public:
    /// meshes is the mesh pass of the same list (not owned), built before this one.
    explicit WireframeOverlayPass(const MeshPass& meshes);
    ~WireframeOverlayPass() override;
    WireframeOverlayPass(const WireframeOverlayPass&) = delete;
    WireframeOverlayPass& operator=(const WireframeOverlayPass&) = delete;

    /// Loads the outline colour's shader and builds the pipeline; nothing (logged) without line polygons on the
    /// device, or without the shaders.
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    /// The view's wire lines; none in a render target.
    PassCounts Record(const ScenePassFrame& frame) override;
    void ReleasePipelines() override;
    void RebuildPipelines(const ScenePassSetup& setup) override;
    void Shutdown() override;
    void Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const;

    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }

private:
    const MeshPass& m_Meshes;
    std::unique_ptr<Renderer::VulkanShader> m_FragmentShader;
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
};

} // namespace Orvek::ECS
