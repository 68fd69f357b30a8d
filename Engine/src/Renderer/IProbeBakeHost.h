#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Orvek::Renderer {

class RenderCamera;
class RenderTarget;
class VulkanRenderer;

/// What a probe bake needs of the scene renderer: the renderer it draws with, the shadow pass and the scene
/// drawn from a camera of its own, and the render pass the off-screen pipelines are built on.
class IProbeBakeHost {
public:
    virtual ~IProbeBakeHost() = default;

    /// The renderer the scene is drawn with; null when there is none.
    virtual VulkanRenderer* GetVulkanRenderer() const = 0;
    /// Records the shadow maps from camera into the frame's command buffer, outside any render pass.
    virtual void RenderShadowPassForCamera(RenderCamera* camera) = 0;
    /// Draws the scene from camera into target, whose pass the caller has begun, with off-screen slot.
    virtual void RenderToTarget(RenderTarget* target, RenderCamera* camera, uint32_t slot) = 0;
    /// The render pass the off-screen pipelines are built on; null when none are built.
    virtual VkRenderPass GetOffscreenRenderPass() const = 0;
    /// Builds the off-screen pipelines on renderPass; null drops them.
    virtual void SetOffscreenRenderPass(VkRenderPass renderPass) = 0;
};

} // namespace Orvek::Renderer
