#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/RenderModes.h"

namespace Orvek::Renderer {
class RenderCamera;
}

namespace Orvek::ECS {

/// The GPU timer that brackets the frame's directional shadow pass.
inline constexpr uint32_t kShadowTimer = 0;

struct MeshDraw;
struct OverlayDraw;

/// What a pass records one stage of one frame from; read-only. The compute and shadow stages have no render
/// pass open; the main and overlay stages record into view, once per view.
struct ScenePassFrame {
    const SceneFrameResources* scene = nullptr;     ///< the frame's objects
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE; ///< the frame's graphics command buffer
    Renderer::RenderCamera* camera = nullptr;       ///< the camera recorded from; null records nothing camera-bound
    /// The view being recorded (shadows: the camera's main set); null in the compute stage.
    const RenderFrameContext* view = nullptr;
    /// The view's listed mesh draws, outline hulls and wire lines (main and overlay stages).
    const std::vector<MeshDraw>* meshDraws = nullptr;
    /// Without the sprite batch renderer, the view's sprites as mesh draws in their layer order (main stage).
    const std::vector<MeshDraw>* spriteDraws = nullptr;
    const std::vector<OverlayDraw>* outlineDraws = nullptr;
    const std::vector<OverlayDraw>* wireframeDraws = nullptr;
    SceneMode sceneMode = SceneMode::Unlit; ///< what the scene holds, as this frame counted it
    bool timed = false;                     ///< the frame's own shadow pass: the shadow timer brackets it
};

} // namespace Orvek::ECS
