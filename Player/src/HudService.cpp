/*
 * Draws the HUD widgets across the whole render extent, inside the GUI layer's open frame. One
 * flag on the widget system is the switch: Enable, Disable and the script-facing SetEnabled all
 * write it, so the last writer wins.
 */
#include "HudService.h"

#include "CameraService.h"
#include "GUI/HUDWidgetSystem.h"
#include "GuiLayerService.h"
#include "RendererService.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

HudService::HudService(PlayerServices& services)
    : m_GuiLayerService(services.Get<GuiLayerService>()), m_RendererService(services.Get<RendererService>()),
      m_WorldService(services.Get<WorldService>()), m_CameraService(services.Get<CameraService>()),
      m_State(services.State()), m_Widgets(std::make_unique<Orvek::GUI::HUDWidgetSystem>())
{
}

HudService::~HudService() = default;

void HudService::Enable() { m_Widgets->enabled = true; }

void HudService::Disable() { m_Widgets->enabled = false; }

// The switch only: whether the HUD may draw at all is the gameplay switches' business.
void HudService::AddScriptServices(Orvek::Scripting::ScriptServices& services) { services.hud = this; }

// Scripts get here through IHudControl. It is a private base, so only code inside this class, such
// as AddScriptServices, can turn the service into that interface.
bool HudService::IsEnabled() const { return m_Widgets->enabled; }

void HudService::SetEnabled(bool enabled) { m_Widgets->enabled = enabled; }

void HudService::Render()
{
    // Widgets need an open GUI frame to draw into, and they stay hidden while the splash is
    // pending.
    if (!m_GuiLayerService.FrameOpen() || m_State.splashPending) {
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    m_RendererService.GetExtent(width, height);
    m_Widgets->Render(m_WorldService.World(), m_CameraService.Camera(), 0.0f, 0.0f, static_cast<float>(width),
                      static_cast<float>(height));
}
