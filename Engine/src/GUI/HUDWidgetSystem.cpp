/*
 * Turns HUD widget components into draw calls on the foreground list, reading the World afresh on
 * each call. Render walks the widgets and picks a drawing by type; for the two bar types it asks
 * BarFraction for the fill and passes it to DrawBar. Positions are fractions of the screen, scaled
 * to pixels and then shifted by the origin, while text sizes and the crosshair are in pixels.
 */
#include "GUI/HUDWidgetSystem.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "GUI/GuiColour.h"

namespace Orvek::GUI {

namespace {

ImU32 HudColour(const Math::Vector3& rgb, int alpha)
{
    return IM_COL32(ColourChannel(rgb.x), ColourChannel(rgb.y), ColourChannel(rgb.z), alpha);
}

// A zero, negative or not-a-number maximum fails the comparison and gives 0, so there is no
// division by zero.
float SafeRatio(float current, float maximum) { return maximum > 0.0f ? current / maximum : 0.0f; }

// Glyphs are baked at the size asked for, so a scene's huge, negative or missing size must not reach the atlas.
constexpr float kMaxTextSize = 512.0f;
// For example 0 becomes 1, 2000 becomes 512, and an infinite or not-a-number size becomes 16.
float HudTextSize(float fontSize) { return std::isfinite(fontSize) ? std::clamp(fontSize, 1.0f, kMaxTextSize) : 16.0f; }

} // namespace

float HUDWidgetSystem::BarFraction(ECS::World& world, ECS::Entity widgetEntity, const ECS::HUDWidgetComponent& widget)
{
    const ECS::Entity source = widget.sourceEntity != ECS::kNullEntity ? widget.sourceEntity : widgetEntity;
    // The widget's own values stand unless the source has the matching component below. The floor
    // under the maximum avoids a division by zero: 5 of 0 gives 5000, which is clamped to a full
    // bar, whereas a component with a maximum of 0 shows an empty one.
    float fraction = widget.currentValue / std::max(widget.maxValue, 0.001f);
    if (widget.type == static_cast<uint8_t>(ECS::HUDWidgetType::HealthBar)) {
        if (const auto* health = world.GetComponent<ECS::HealthComponent>(source)) {
            fraction = SafeRatio(health->currentHealth, health->maxHealth);
        }
    } else if (const auto* resource = world.GetComponent<ECS::ResourceComponent>(source)) {
        fraction = SafeRatio(resource->currentValue, resource->maxValue);
    }
    // A value that is not a number (an infinite maximum over an infinite value) shows an empty bar.
    return std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
}

void HUDWidgetSystem::DrawBar(float x, float y, float width, float height, float fraction,
                              const Math::Vector3& fillColor, const Math::Vector3& bgColor, float originX,
                              float originY, float screenWidth, float screenHeight)
{
    // With a screen 1000 wide, origin 50, x 0.1 and width 0.2, the bar runs from 150 to 350; a
    // fraction of 0.25 fills it up to 200.
    const float left = x * screenWidth + originX;
    const float top = y * screenHeight + originY;
    const float barWidth = width * screenWidth;
    const float barHeight = height * screenHeight;
    // Checked again because callers can reach this without BarFraction. An infinite fraction is
    // drawn empty here, while BarFraction would already have clamped positive infinity to 1.
    const float filled = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(ImVec2(left, top), ImVec2(left + barWidth, top + barHeight), HudColour(bgColor, 180), 3.0f);
    list->AddRectFilled(ImVec2(left, top), ImVec2(left + filled * barWidth, top + barHeight), HudColour(fillColor, 255),
                        3.0f);
    list->AddRect(ImVec2(left, top), ImVec2(left + barWidth, top + barHeight), IM_COL32(255, 255, 255, 100), 3.0f, 0,
                  1.0f);
}

void HUDWidgetSystem::Render(ECS::World* world, const Renderer::RenderCamera*, float originX, float originY,
                             float screenWidth, float screenHeight) const
{
    // The sizes are tested as "not greater than 0" so that a not-a-number size is turned away too.
    if (!enabled || world == nullptr || !(screenWidth > 0.0f) || !(screenHeight > 0.0f)) {
        return;
    }
    // A copy: drawing must not be disturbed by widgets that come or go meanwhile.
    const std::vector<ECS::Entity> entities = world->GetEntitiesWith<ECS::HUDWidgetComponent>();
    for (const ECS::Entity entity : entities) {
        // Looked up per entity, so one that has lost its component since the list was taken gives
        // null and is skipped.
        const ECS::HUDWidgetComponent* widget = world->GetComponent<ECS::HUDWidgetComponent>(entity);
        if (widget == nullptr || !widget->visible) {
            continue;
        }
        // This pixel position serves the text only. The bars get the raw anchors, since DrawBar
        // does the same scaling itself and would otherwise apply it twice.
        const float x = widget->anchorX * screenWidth + originX;
        const float y = widget->anchorY * screenHeight + originY;
        switch (static_cast<ECS::HUDWidgetType>(widget->type)) {
        case ECS::HUDWidgetType::HealthBar:
        case ECS::HUDWidgetType::ResourceBar:
            DrawBar(widget->anchorX, widget->anchorY, widget->width, widget->height,
                    BarFraction(*world, entity, *widget), widget->fillColor, widget->bgColor, originX, originY,
                    screenWidth, screenHeight);
            // Only resource bars carry a label. It is drawn after the bar so that it lies on top,
            // 4 pixels in from the left edge and at the current font size, not the widget's
            // fontSize.
            if (widget->type == static_cast<uint8_t>(ECS::HUDWidgetType::ResourceBar) && !widget->text.empty()) {
                ImGui::GetForegroundDrawList()->AddText(ImVec2(x + 4.0f, y), IM_COL32(255, 255, 255, 255),
                                                        widget->text.c_str());
            }
            break;
        case ECS::HUDWidgetType::Text:
            if (!widget->text.empty()) {
                ImGui::GetForegroundDrawList()->AddText(ImGui::GetFont(), HudTextSize(widget->fontSize), ImVec2(x, y),
                                                        HudColour(widget->textColor, 255), widget->text.c_str());
            }
            break;
        case ECS::HUDWidgetType::Crosshair: {
            // The anchor is ignored: the cross sits at the middle of the given area. With a width
            // of 1280 and origin 0 the horizontal line runs from 630 to 650.
            const float cx = screenWidth / 2.0f + originX;
            const float cy = screenHeight / 2.0f + originY;
            const ImU32 colour = IM_COL32(255, 255, 255, 200);
            ImDrawList* list = ImGui::GetForegroundDrawList();
            list->AddLine(ImVec2(cx - 10.0f, cy), ImVec2(cx + 10.0f, cy), colour, 1.5f);
            list->AddLine(ImVec2(cx, cy + 10.0f), ImVec2(cx, cy - 10.0f), colour, 1.5f);
            break;
        }
        default: break; // 3 and anything above 4 draw nothing
        }
    }
}

} // namespace Orvek::GUI
