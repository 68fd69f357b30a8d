#pragma once

#include <cstdint>

namespace Orvek::Accessibility {

/// Switch scanning as "accessibility.json" sets it ("alternativeInput"."switchAccess").
struct SwitchAccessSettings {
    bool enabled = false;
    float scanSpeed = 1.5f; ///< seconds per scan step
    uint32_t switchCount = 1;
    bool operator==(const SwitchAccessSettings&) const = default;
};

/// Eye-tracking dwell ("alternativeInput"."eyeTracking").
struct EyeTrackingSettings {
    bool enabled = false;
    float dwellTime = 1.0f; ///< seconds
    float smoothingFactor = 0.3f;
    bool operator==(const EyeTrackingSettings&) const = default;
};

/// Head tracking ("alternativeInput"."headTracking"); stored, used by nothing yet.
struct HeadTrackingSettings {
    bool enabled = false;
    float sensitivity = 1.0f;
    bool invertX = false;
    bool invertY = false;
    bool operator==(const HeadTrackingSettings&) const = default;
};

/// The three alternative-input blocks that the settings file may carry; read, never written.
struct AlternativeInputSettings {
    SwitchAccessSettings switchAccess;
    EyeTrackingSettings eyeTracking;
    HeadTrackingSettings headTracking;
    bool operator==(const AlternativeInputSettings&) const = default;
};

} // namespace Orvek::Accessibility
