#pragma once

#include <memory>

#include "PlayerServices.h"

class GuiLayerService;
class RendererService;
class WorldService;
class CameraService;

namespace Orvek::GUI {
class HUDWidgetSystem;
}

/// The World's HUD widgets, drawn over the game once the splash has ended.
class HudService final : public PlayerService {
public:
    explicit HudService(PlayerServices& services);
    ~HudService() override;

    /// Switched on at the end of the splash, off at shutdown.
    void Enable();
    void Disable();
    /// The HUD widgets' render step.
    void Render();

    Orvek::GUI::HUDWidgetSystem& Widgets() { return *m_Widgets; }

private:
    GuiLayerService& m_GuiLayerService;
    RendererService& m_RendererService;
    WorldService& m_WorldService;
    CameraService& m_CameraService;
    PlayerState& m_State;
    std::unique_ptr<Orvek::GUI::HUDWidgetSystem> m_Widgets;
};
