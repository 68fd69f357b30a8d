#include "PostProcessService.h"

#include "Accessibility/AccessibilitySettings.h"
#include "AccessibilityService.h"
#include "ECS/Components/PostProcessSettings.h"

PostProcessService::PostProcessService(PlayerServices& services)
    : m_Services(services), m_Scene(std::make_unique<Orvek::ECS::PostProcessSettings>()),
      m_Effective(std::make_unique<Orvek::ECS::PostProcessSettings>())
{
}

PostProcessService::~PostProcessService() = default;

void PostProcessService::ApplyAccessibilityOnTop()
{
    // Brightness adds and contrast multiplies, so the choices go onto a fresh copy of the scene's settings
    // each time; applied to the live block they would compound with every reload or volume change.
    *m_Effective = *m_Scene;
    if (m_HasMenuChoices) {
        m_Effective->bloomEnabled = m_MenuBloom ? 1u : 0u;
        m_Effective->fxaaEnabled = m_MenuFxaa ? 1u : 0u;
    }
    m_Services.Get<AccessibilityService>().Settings().ApplyToPostProcessing(*m_Effective);
}

void PostProcessService::SetMenuChoices(bool bloom, bool fxaa)
{
    m_HasMenuChoices = true;
    m_MenuBloom = bloom;
    m_MenuFxaa = fxaa;
    ApplyAccessibilityOnTop();
}
