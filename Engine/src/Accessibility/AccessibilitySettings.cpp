/*
 * Layers the user's choices over a scene's post-processing values, replacing its colour-blind
 * filter but only adjusting its brightness.
 */
#include "Accessibility/AccessibilitySettings.h"

#include "ECS/Components/PostProcessSettings.h"

namespace Orvek::Accessibility {

void AccessibilitySettings::ApplyToPostProcessing(ECS::PostProcessSettings& settings) const
{
    settings.colorblindMode = ColorblindModeInRange();
    settings.colorblindStrength = colorblindStrength;
    // The defaults, 0 added and 1 multiplied, leave the picture unchanged.
    settings.brightness += screenBrightness;
    settings.contrast *= screenContrast;
    if (disableFlashingLights) {
        settings.filmGrainEnabled = 0;
        settings.crtEnabled = 0;
        settings.vhsEnabled = 0;
    }
}

} // namespace Orvek::Accessibility
