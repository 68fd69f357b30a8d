#include "AccessibilityAidsService.h"

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/Announcer.h"
#include "AccessibilityService.h"
#include "GUI/SubtitleSystem.h"

AccessibilityAidsService::AccessibilityAidsService(PlayerServices& services)
    : m_Services(services), m_Subtitles(std::make_unique<Orvek::GUI::SubtitleSystem>()),
      m_Announcer(std::make_unique<Orvek::Accessibility::AccessibilityAnnouncer>())
{
}

AccessibilityAidsService::~AccessibilityAidsService() = default;

void AccessibilityAidsService::ApplyAccessibilitySettings()
{
    const Orvek::Accessibility::AccessibilitySettings& settings = m_Services.Get<AccessibilityService>().Settings();
    m_Subtitles->subtitlesEnabled = settings.subtitlesEnabled;
    m_Subtitles->captionsEnabled = settings.closedCaptionsEnabled;
    m_Subtitles->fontSize = settings.subtitleFontSize;
    m_Subtitles->backgroundOpacity = settings.subtitleBgOpacity;
    m_Subtitles->showSpeaker = settings.subtitleSpeakerNames;
    m_Subtitles->showDirection = settings.subtitleDirectionIndicators;
}

void AccessibilityAidsService::UpdateSubtitles(float dt) { m_Subtitles->Update(dt); }

void AccessibilityAidsService::UpdateAnnouncer(float dt) { m_Announcer->Update(dt); }

void AccessibilityAidsService::DrawOverlays(uint32_t width, uint32_t height)
{
    m_Subtitles->Render(width, height);
    m_Announcer->Render();
}

void AccessibilityAidsService::Clear()
{
    m_Subtitles->Clear();
    m_Announcer->Clear();
}
