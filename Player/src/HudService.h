#pragma once

#include <memory>

#include "PlayerServices.h"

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
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::GUI::HUDWidgetSystem> m_Widgets;
};
