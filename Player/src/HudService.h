#pragma once

#include <memory>

#include "PlayerServices.h"
#include "Scripting/ScriptBindingsHUD.h"

class GuiLayerService;
class RendererService;
class WorldService;
class CameraService;

namespace Orvek::GUI {
class HUDWidgetSystem;
}
namespace Orvek::Scripting {
struct ScriptServices;
}

/// The World's HUD widgets, drawn over the game once the splash has ended. Graphs reach the overlay's switch.
class HudService final : public PlayerService, private Orvek::Scripting::IHudControl {
public:
    explicit HudService(PlayerServices& services);
    ~HudService() override;
    /// What scripts and graphs reach of this service, into the value they are handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Switched on at the end of the splash, off at shutdown.
    void Enable();
    void Disable();
    /// The HUD widgets' render step.
    void Render();

private:
    bool IsEnabled() const override;
    void SetEnabled(bool enabled) override;

    GuiLayerService& m_GuiLayerService;
    RendererService& m_RendererService;
    WorldService& m_WorldService;
    CameraService& m_CameraService;
    PlayerState& m_State;
    std::unique_ptr<Orvek::GUI::HUDWidgetSystem> m_Widgets;
};
