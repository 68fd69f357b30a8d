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

struct RenderFrameContext;
struct ScenePassSetup;

/// Geometry outlines: the meshes drawn again, grown along their normals, with their front faces culled.
class OutlinePass : public IScenePass {
public:
    OutlinePass() = default;
    ~OutlinePass() override;
    OutlinePass(const OutlinePass&) = delete;
    OutlinePass& operator=(const OutlinePass&) = delete;

    /// Loads the outline shaders and builds the pipeline on the main pass; nothing without the shaders or the
    /// main pipeline.
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    /// The view's outline hulls.
    PassCounts Record(const ScenePassFrame& frame) override;
    /// Builds the render targets' pipeline on setup.offscreenRenderPass (drops it for none).
    void InitializeOffscreen(const ScenePassSetup& setup) override;
    void ReleasePipelines() override;
    void RebuildPipelines(const ScenePassSetup& setup) override;
    void Shutdown() override;
    /// Records draws into the view (a render target's own pipeline, else the main one).
    void Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const;

    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }
    const Renderer::VulkanPipeline* GetOffscreenPipeline() const { return m_OffscreenPipeline.get(); }

private:
    void BuildPipeline(const ScenePassSetup& setup);

    std::unique_ptr<Renderer::VulkanShader> m_VertexShader;
    std::unique_ptr<Renderer::VulkanShader> m_FragmentShader;
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
    std::unique_ptr<Renderer::VulkanPipeline> m_OffscreenPipeline;
};

} // namespace Orvek::ECS
