#include "HudService.h"

#include "CameraService.h"
#include "GUI/HUDWidgetSystem.h"
#include "GuiLayerService.h"
#include "RendererService.h"
#include "WorldService.h"

HudService::HudService(PlayerServices& services)
    : m_Services(services), m_Widgets(std::make_unique<Orvek::GUI::HUDWidgetSystem>())
{
}

HudService::~HudService() = default;

void HudService::Enable() { m_Widgets->enabled = true; }

void HudService::Disable() { m_Widgets->enabled = false; }

void HudService::Render()
{
    if (!m_Services.Get<GuiLayerService>().FrameOpen() || m_Services.State().splashPending) {
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    m_Services.Get<RendererService>().GetExtent(width, height);
    m_Widgets->Render(m_Services.Get<WorldService>().World(), m_Services.Get<CameraService>().Camera(), 0.0f, 0.0f,
                      static_cast<float>(width), static_cast<float>(height));
}
