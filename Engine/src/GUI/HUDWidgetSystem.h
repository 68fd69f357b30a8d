#pragma once

#include "ECS/Entity.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {
class World;
struct HUDWidgetComponent;
} // namespace Orvek::ECS
namespace Orvek::Renderer {
class RenderCamera;
}

namespace Orvek::GUI {

/// Draws the World's HUD widgets (health and resource bars, text labels, a centre crosshair) on the GUI's
/// foreground draw list, from the components alone: it keeps no per-widget state. Main thread only.
class HUDWidgetSystem {
public:
    /// Every visible widget, inside a GUI frame; nothing while disabled, without a World or on a 0-sized
    /// screen. The camera is not used: every widget is drawn in screen space at its anchor.
    void Render(ECS::World* world, const Renderer::RenderCamera* camera, float originX, float originY,
                float screenWidth, float screenHeight) const;
    /// One bar: background, fill over fraction of its width (clamped to 0..1; not a number: empty), border.
    /// Position and size are fractions of the screen.
    static void DrawBar(float x, float y, float width, float height, float fraction, const Math::Vector3& fillColor,
                        const Math::Vector3& bgColor, float originX, float originY, float screenWidth,
                        float screenHeight);
    /// What a bar widget shows: its source entity's health or resource (the widget's own entity when the
    /// source is 0), else its own values; clamped to 0..1, and 0 when it is not a number.
    static float BarFraction(ECS::World& world, ECS::Entity widgetEntity, const ECS::HUDWidgetComponent& widget);

    bool enabled = false; ///< switched on at the end of the splash screen, off at shutdown
};

} // namespace Orvek::GUI
