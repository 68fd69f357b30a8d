#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class AccessibilityAidsService;
class WorldService;
class GuiLayerService;
class AccessibilityService;
class RendererService;

namespace Orvek::GUI {
class UICanvasSystem;
}

/// The World's UI canvases: laid out, interactive and drawn over the HUD once the splash has ended.
class UICanvasService final : public PlayerService {
public:
    explicit UICanvasService(PlayerServices& services);
    ~UICanvasService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// At the end of the splash: speech through the announcer, images through the GUI's texture ids, and the
    /// accessibility options.
    void Connect();
    /// The canvases' render step, with the GUI's frame time so that scanning, key repeat, caret and tooltip
    /// delays advance.
    void Render();

    Orvek::GUI::UICanvasSystem& Canvases() { return *m_Canvases; }

private:
    AccessibilityAidsService& m_AccessibilityAidsService;
    WorldService& m_WorldService;
    GuiLayerService& m_GuiLayerService;
    AccessibilityService& m_AccessibilityService;
    RendererService& m_RendererService;
    PlayerState& m_State;
    std::unique_ptr<Orvek::GUI::UICanvasSystem> m_Canvases;
};
