#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {

struct GatheredViewCamera;
struct RenderFrameContext;

/// One split-screen view: the camera entity and its rectangle in fractions of the swapchain (top left origin).
struct ViewportRecord {
    Entity cameraEntity = kNullEntity;
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

/// The extra split-screen views the player sets before each frame; with none the main camera draws the
/// whole screen. Each view draws from its camera entity into its rectangle with an off-screen set slot.
class SplitScreenViews {
public:
    static constexpr uint32_t kMaxViews = 4; ///< views past these are not drawn

    /// Replaces the views; an empty list draws the single view.
    void Set(std::vector<ViewportRecord> views) { m_Views = std::move(views); }
    const std::vector<ViewportRecord>& Get() const { return m_Views; }
    bool IsEmpty() const { return m_Views.empty(); }
    void Shutdown() { m_Views.clear(); }

    /// Calls recordView with each view's context, made from frame (its frame, command buffer and objects),
    /// the view's off-screen set slot, camera (from cameras, the frame's gathered cameras of these views, in their
    /// order), viewport and scissor. A view whose camera entity lacks a camera or a transform, or whose rectangle
    /// is empty, is left out.
    void Record(const RenderFrameContext& frame, std::span<const GatheredViewCamera> cameras,
                const std::function<void(const RenderFrameContext&)>& recordView) const;

private:
    std::vector<ViewportRecord> m_Views;
};

} // namespace Orvek::ECS
