/*
 * Owns the subtitle, announcer, alternative-input, sound-indicator and font objects and passes
 * settings, frame steps and draw calls on to them. The Apply methods copy values out of
 * AccessibilityService, so a later change there shows only once they run again. Sounds reach the
 * indicators through a callback registered with the audio object, and scripts reach subtitles and
 * announcements through two adapters built on the same objects that are drawn.
 */
#include "AccessibilityAidsService.h"

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "Accessibility/AlternativeInputSystem.h"
#include "Accessibility/Announcer.h"
#include "Accessibility/AudioIndicatorSystem.h"
#include "Accessibility/FontLibrary.h"
#include "AccessibilityScriptContexts.h"
#include "AccessibilityService.h"
#include "Audio/SimpleAudio.h"
#include "AudioService.h"
#include "GUI/SubtitleSystem.h"
#include "Platform/Input.h"
#include "Scripting/ScriptServices.h"

// The two script adapters are built on the subtitle and announcer objects, so those members must
// stay declared before them: they are then created first and destroyed last.
AccessibilityAidsService::AccessibilityAidsService(PlayerServices& services)
    : m_AccessibilityService(services.Get<AccessibilityService>()), m_AudioService(services.Get<AudioService>()),
      m_Subtitles(std::make_unique<Orvek::GUI::SubtitleSystem>()),
      m_Announcer(std::make_unique<Orvek::Accessibility::AccessibilityAnnouncer>()),
      m_AlternativeInput(std::make_unique<Orvek::Accessibility::AlternativeInputSystem>()),
      m_AudioIndicators(std::make_unique<Orvek::Accessibility::AudioIndicatorSystem>()),
      m_Fonts(std::make_unique<Orvek::Accessibility::FontLibrary>()),
      m_SubtitleScripts(std::make_unique<SubtitleScriptAdapter>(*m_Subtitles)),
      m_AnnouncerScripts(std::make_unique<AnnouncerScriptAdapter>(*m_Announcer))
{
}

// Needs the complete types included above, since the header only forward-declares what the
// unique_ptr members delete.
AccessibilityAidsService::~AccessibilityAidsService() = default;

void AccessibilityAidsService::ApplySubtitleSettings()
{
    const Orvek::Accessibility::AccessibilitySettings& settings = m_AccessibilityService.Settings();
    m_Subtitles->subtitlesEnabled = settings.subtitlesEnabled;
    m_Subtitles->captionsEnabled = settings.closedCaptionsEnabled;
    m_Subtitles->fontSize = settings.subtitleFontSize;
    m_Subtitles->backgroundOpacity = settings.subtitleBgOpacity;
    m_Subtitles->showSpeaker = settings.subtitleSpeakerNames;
    m_Subtitles->showDirection = settings.subtitleDirectionIndicators;
}

void AccessibilityAidsService::ApplyAccessibilitySettings()
{
    const AccessibilityService& accessibility = m_AccessibilityService;
    const Orvek::Accessibility::AlternativeInputSettings& blocks = accessibility.AlternativeInput();
    Orvek::Accessibility::AlternativeInputSystem& input = *m_AlternativeInput;
    input.scanEnabled = blocks.switchAccess.enabled;
    input.scanInterval = blocks.switchAccess.scanSpeed;
    input.switchCount = static_cast<int32_t>(blocks.switchAccess.switchCount);
    input.dwellEnabled = blocks.eyeTracking.enabled;
    input.dwellTime = blocks.eyeTracking.dwellTime;
    input.smoothing = blocks.eyeTracking.smoothingFactor;
    input.headTrackingEnabled = blocks.headTracking.enabled;
    input.headTrackingSensitivity = blocks.headTracking.sensitivity;
    input.headTrackingInvertX = blocks.headTracking.invertX;
    input.headTrackingInvertY = blocks.headTracking.invertY;

    m_AudioIndicators->enabled = accessibility.Settings().audioIndicatorsEnabled;
    if (m_AudioIndicators->enabled) {
        // The lambda reaches the indicators through this, which ties the callback's life to the
        // service.
        m_AudioService.Audio().SetSoundPlayedCallback([this](const std::string& fileName) {
            m_AudioIndicators->AddIndicator(fileName, Orvek::Math::Vector3{0.4f, 0.8f, 1.0f}, 1.5f);
        });
    }
}

void AccessibilityAidsService::ApplyFontSettings()
{
    const Orvek::Accessibility::AccessibilitySettings& settings = m_AccessibilityService.Settings();
    // The dyslexia switch outranks the stored family: with the switch on and family 1, SetFont
    // gets 2 while ApplySettings below still gets 1. With the switch off, family 0 makes no
    // SetFont call.
    if (settings.dyslexiaFriendly) {
        m_Fonts->SetFont(2);
    } else if (settings.fontFamily != 0) {
        m_Fonts->SetFont(settings.fontFamily);
    }
    // After SetFont on purpose: the file's family and spacings are what stays stored.
    m_Fonts->ApplySettings(settings.fontFamily, settings.letterSpacing, settings.wordSpacing, settings.lineSpacing);
}

void AccessibilityAidsService::UpdateSubtitles(float dt) { m_Subtitles->Update(dt); }

void AccessibilityAidsService::UpdateAlternativeInput(float dt)
{
    // Set before Update so the dwell step works with this frame's mouse position, not the previous
    // one's.
    m_AlternativeInput->pointer = Orvek::Input::GetMousePosition();
    m_AlternativeInput->Update(dt);
}

void AccessibilityAidsService::UpdateAudioIndicators(float dt) { m_AudioIndicators->Update(dt); }

void AccessibilityAidsService::UpdateAnnouncer(float dt) { m_Announcer->Update(dt); }

void AccessibilityAidsService::DrawOverlays(uint32_t width, uint32_t height)
{
    m_Subtitles->Render(width, height);
    m_AlternativeInput->Render();
    m_AudioIndicators->Render(width, height);
    m_Announcer->Render();
}

// A registered sound callback stays in place, so a sound started after this can add a new
// indicator.
void AccessibilityAidsService::Clear()
{
    m_Subtitles->Clear();
    m_AlternativeInput->ClearTargets();
    m_AudioIndicators->Clear();
    m_Announcer->Clear();
}

// Has to run before this service is destroyed and while the audio service still exists.
void AccessibilityAidsService::DropSoundPlayedCallback() { m_AudioService.Audio().SetSoundPlayedCallback(nullptr); }

// Hands out raw pointers to adapters this service goes on owning, so they must not be used once it
// is destroyed. The other fields of services are left as they are.
void AccessibilityAidsService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.subtitles = m_SubtitleScripts.get();
    services.announcer = m_AnnouncerScripts.get();
}
