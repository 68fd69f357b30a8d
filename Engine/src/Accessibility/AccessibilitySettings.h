#pragma once

#include <cstdint>

namespace Orvek::ECS {
struct PostProcessSettings;
}

namespace Orvek::Accessibility {

/// The user's accessibility choices ("accessibility.json"), as the player hands them to the services.
struct AccessibilitySettings {
    uint32_t colorblindMode = 0; ///< 0 off, 1 protanopia ... 7 achromatopsia
    float colorblindStrength = 1.0f;
    float screenBrightness = 0.0f; ///< added to the picture's brightness
    float screenContrast = 1.0f;   ///< multiplies the picture's contrast
    bool reducedMotion = false;
    bool disableScreenShake = false;
    bool disableFOVEffects = false;
    bool disableFlashingLights = false;
    bool subtitlesEnabled = false;
    bool closedCaptionsEnabled = false;
    float subtitleFontSize = 24.0f;
    float subtitleBgOpacity = 0.7f;
    bool subtitleSpeakerNames = true;
    bool subtitleDirectionIndicators = false;
    float fontScale = 1.0f;
    bool dyslexiaFriendly = false;
    float letterSpacing = 0.0f;
    float wordSpacing = 0.0f;
    float lineSpacing = 1.0f;
    uint8_t fontFamily = 0; ///< 0 default, 1 monospace, 2 dyslexia-friendly
    bool dwellClickEnabled = false;
    float dwellClickTime = 1.0f;
    bool stickyDragEnabled = false;
    bool switchAccessEnabled = false;
    float switchScanSpeed = 1.5f;
    bool audioIndicatorsEnabled = false;
    uint32_t sprintMode = 0;
    uint32_t crouchMode = 0;
    float mouseSensitivity = 1.0f;
    bool invertMouseY = false;

    /// Folds the colour and flashing choices into settings in place: mode and strength copied, brightness
    /// added, contrast multiplied, film grain, CRT and VHS switched off when flashing lights are disabled.
    /// Not idempotent: apply it to a fresh copy of the scene's settings each time.
    void ApplyToPostProcessing(ECS::PostProcessSettings& settings) const;
    /// colorblindMode when it names a mode (0 to 7), else 0: the record keeps what the file said, so it saves
    /// unchanged, while the picture gets no filter.
    uint32_t ColorblindModeInRange() const { return colorblindMode <= kLastColorblindMode ? colorblindMode : 0u; }

    static constexpr uint32_t kLastColorblindMode = 7;

    bool operator==(const AccessibilitySettings&) const = default;
};

} // namespace Orvek::Accessibility
