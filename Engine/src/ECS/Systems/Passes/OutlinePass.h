#pragma once

#include <memory>
#include <vector>

#include "ECS/Systems/Passes/PassRecording.h"

namespace Orvek::Renderer {
class VulkanPipeline;
}

namespace Orvek::ECS {

struct RenderFrameContext;
struct ScenePassSetup;

/// Geometry outlines: the meshes drawn again, grown along their normals, with their front faces culled.
class OutlinePass {
public:
    OutlinePass() = default;
    ~OutlinePass();
    OutlinePass(const OutlinePass&) = delete;
    OutlinePass& operator=(const OutlinePass&) = delete;

    /// Builds the pipeline on the main pass; nothing without the outline shaders or the main pipeline.
    void Initialize(const ScenePassSetup& setup);
    /// Builds the render targets' pipeline on setup.offscreenRenderPass (drops it for none).
    void InitializeOffscreen(const ScenePassSetup& setup);
    void Shutdown();
    /// Records draws into the view (a render target's own pipeline, else the main one).
    void Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const;

    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }
    const Renderer::VulkanPipeline* GetOffscreenPipeline() const { return m_OffscreenPipeline.get(); }

private:
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
    std::unique_ptr<Renderer::VulkanPipeline> m_OffscreenPipeline;
};

} // namespace Orvek::ECS
