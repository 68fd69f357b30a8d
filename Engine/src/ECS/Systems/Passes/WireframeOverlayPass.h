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

/// Wire lines drawn over the meshes whose mesh renderer asks for them, in the main pass only.
class WireframeOverlayPass {
public:
    WireframeOverlayPass() = default;
    ~WireframeOverlayPass();
    WireframeOverlayPass(const WireframeOverlayPass&) = delete;
    WireframeOverlayPass& operator=(const WireframeOverlayPass&) = delete;

    /// Builds the pipeline; nothing (logged) without line polygons on the device, or without its shaders.
    void Initialize(const ScenePassSetup& setup);
    void Shutdown();
    void Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const;

    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }

private:
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
};

} // namespace Orvek::ECS
