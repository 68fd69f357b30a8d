#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::GUI {
class SubtitleSystem;
}
namespace Orvek::Accessibility {
class AccessibilityAnnouncer;
}

/// The aids drawn over the game: subtitles and captions, and the announcer's banner. They count down only
/// while a game is played and are drawn unless the content-warning notice covers the screen.
class AccessibilityAidsService final : public PlayerService {
public:
    explicit AccessibilityAidsService(PlayerServices& services);
    ~AccessibilityAidsService() override;

    /// The subtitle part of the accessibility settings: switches, text size, background, speaker names and
    /// direction marks.
    void ApplyAccessibilitySettings();
    void UpdateSubtitles(float dt);
    void UpdateAnnouncer(float dt);
    /// Subtitles, then the announcer's banner, inside the GUI frame.
    void DrawOverlays(uint32_t width, uint32_t height);
    /// Every queued line and announcement goes.
    void Clear();

    Orvek::GUI::SubtitleSystem& Subtitles() { return *m_Subtitles; }
    Orvek::Accessibility::AccessibilityAnnouncer& Announcer() { return *m_Announcer; }

private:
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::GUI::SubtitleSystem> m_Subtitles;
    std::unique_ptr<Orvek::Accessibility::AccessibilityAnnouncer> m_Announcer;
};
