#pragma once

#include <cstdint>

namespace Orvek::GUI {

/// Which built-in menu is open; the game simulation runs only while it is None.
enum class GameMenuState : uint8_t {
    None = 0,
    MainMenu = 1,
    Paused = 2,
    Options = 3,
    GraphicsPage = 4,
    AudioPage = 5,
    ControlsPage = 6,
    HowToPlay = 7,
    GameOver = 8,
};

/// The options window's graphics page; applied only when the window is left with "Back".
struct GraphicsSettings {
    int32_t resolutionWidth = 1920;
    int32_t resolutionHeight = 1080;
    bool fullscreen = false;
    bool vsync = true;
    int32_t qualityPreset = 2; ///< 0 Low, 1 Medium, 2 High, 3 Ultra
    float renderScale = 1.0f;
    float fieldOfView = 60.0f; ///< degrees
    bool bloom = true;
    bool fxaa = true;
    bool shadows = true;
    int32_t shadowQuality = 2; ///< 0..3 for shadow maps of 512..4096
};

/// The options window's audio page: volumes 0..1 and one mute flag per channel.
struct AudioSettings {
    float masterVolume = 1.0f;
    float musicVolume = 0.8f;
    float sfxVolume = 1.0f;
    float voiceVolume = 1.0f;
    bool masterMuted = false;
    bool musicMuted = false;
    bool sfxMuted = false;
    bool voiceMuted = false;
};

struct ResolutionChoice {
    int32_t width;
    int32_t height;
    const char* label;
};

/// The resolutions the graphics page offers.
inline constexpr ResolutionChoice kResolutions[] = {
    {1280, 720, "1280 x 720  (720p)"},      {1600, 900, "1600 x 900"},
    {1920, 1080, "1920 x 1080 (1080p)"},    {2560, 1440, "2560 x 1440 (1440p)"},
    {3440, 1440, "3440 x 1440 (UW 1440p)"}, {3840, 2160, "3840 x 2160 (4K)"},
};
/// The row a resolution list shows for a size that is not in it.
inline constexpr int32_t kDefaultResolutionRow = 2;

/// The row of the resolution list that shows width x height: its own row, else 1920 x 1080.
int32_t ResolutionRowFor(int32_t width, int32_t height);
/// Sets the preset (clamped to 0..3) and the render scale, bloom, FXAA and shadow choices it stands for.
void ApplyQualityPreset(GraphicsSettings& settings, int32_t preset);

} // namespace Orvek::GUI
