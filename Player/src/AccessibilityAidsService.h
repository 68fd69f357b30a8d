#pragma once

#include <cstdint>
#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class AccessibilityService;
class AudioService;

namespace Orvek::GUI {
class SubtitleSystem;
}
namespace Orvek::Accessibility {
class AccessibilityAnnouncer;
class AlternativeInputSystem;
class AudioIndicatorSystem;
class FontLibrary;
} // namespace Orvek::Accessibility
class SubtitleScriptAdapter;
class AnnouncerScriptAdapter;

/// The aids drawn over the game: subtitles and captions, dwell and switch scanning, the sound indicators and
/// the announcer's banner, with the UI font choice. They count down only while a game is played and are
/// drawn unless the content-warning notice covers the screen.
class AccessibilityAidsService final : public PlayerService {
public:
    explicit AccessibilityAidsService(PlayerServices& services);
    ~AccessibilityAidsService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// The subtitle part of the accessibility settings: switches, text size, background, speaker names and
    /// direction marks.
    void ApplySubtitleSettings();
    /// The file's dwell and scanning blocks, and the sound indicators: when on, every sound the game starts
    /// adds a dot labelled with its file name.
    void ApplyAccessibilitySettings();
    /// The font family (the dyslexia-friendly one wins) and the file's spacings.
    void ApplyFontSettings();

    void UpdateSubtitles(float dt);
    /// The pointer follows the mouse, so the dwell ring sits where the player looks.
    void UpdateAlternativeInput(float dt);
    void UpdateAudioIndicators(float dt);
    void UpdateAnnouncer(float dt);
    /// Subtitles, dwell and scanning, the sound indicators, then the announcer's banner, inside the GUI frame.
    void DrawOverlays(uint32_t width, uint32_t height);
    /// Every queued line, indicator, target and announcement goes.
    void Clear();
    /// The sounds stop reporting to the indicators.
    void DropSoundPlayedCallback();

    Orvek::GUI::SubtitleSystem& Subtitles() { return *m_Subtitles; }
    Orvek::Accessibility::AccessibilityAnnouncer& Announcer() { return *m_Announcer; }
    Orvek::Accessibility::AlternativeInputSystem& AlternativeInput() { return *m_AlternativeInput; }
    Orvek::Accessibility::AudioIndicatorSystem& AudioIndicators() { return *m_AudioIndicators; }
    Orvek::Accessibility::FontLibrary& Fonts() { return *m_Fonts; }

private:
    AccessibilityService& m_AccessibilityService;
    AudioService& m_AudioService;
    std::unique_ptr<Orvek::GUI::SubtitleSystem> m_Subtitles;
    std::unique_ptr<Orvek::Accessibility::AccessibilityAnnouncer> m_Announcer;
    std::unique_ptr<Orvek::Accessibility::AlternativeInputSystem> m_AlternativeInput;
    std::unique_ptr<Orvek::Accessibility::AudioIndicatorSystem> m_AudioIndicators;
    std::unique_ptr<Orvek::Accessibility::FontLibrary> m_Fonts;
    std::unique_ptr<SubtitleScriptAdapter> m_SubtitleScripts;
    std::unique_ptr<AnnouncerScriptAdapter> m_AnnouncerScripts;
};
