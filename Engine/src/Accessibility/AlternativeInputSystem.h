#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Math/Vector2.h"

namespace Orvek::Accessibility {

/// An on-screen target that dwell or a switch can activate.
struct AlternativeInputTarget {
    std::string label;
    std::string description; ///< kept with the target; nothing reads it
    float x = 0.0f;          ///< bounds in pixels, top-left corner
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::function<void()> activate; ///< may be empty
    bool highlighted = false;
};

/// Activates targets without a mouse click: dwelling (a smoothed pointer held over a target fills a ring and
/// activates it once per dwellTime) or switch scanning (a highlight steps from target to target; Enter or
/// Space activates the highlighted one). Both overlays draw on the GUI's foreground draw list. Main thread.
class AlternativeInputSystem {
public:
    static constexpr int kRingSegments = 24;

    /// Scanning, then dwell with the pointer as it stands.
    void Update(float dt);
    /// The scan highlight and the dwell ring; inside a GUI frame.
    void Render() const;
    /// Steps the scan highlight every scanInterval and reads the switches through the GUI's key state.
    void UpdateScanning(float dt);
    /// The highlighted target's outline and its label.
    void DrawScanHighlight() const;
    /// Removes every target; nothing is highlighted.
    void ClearTargets();

    void AddTarget(AlternativeInputTarget target) { targets.push_back(std::move(target)); }
    /// The segments of the dwell ring that are filled: floor(progress x 24), progress clamped to 0..1.
    int FilledRingSegments() const;

    bool scanEnabled = false;
    bool scanActive = true;
    float scanInterval = 1.5f; ///< seconds per step; 0 or less steps on every update
    bool scanBounce = false;   ///< at the end of the list reverse instead of wrapping
    int32_t switchCount = 1;   ///< above 1, Tab steps at once
    bool dwellEnabled = false;
    float dwellTime = 1.0f; ///< seconds; 0 or less activates on every update
    float smoothing = 0.3f; ///< weight of the new pointer position per update
    bool showDwellRing = true;
    float ringRadius = 20.0f; ///< pixels
    // Head tracking: stored from the settings file, used by nothing.
    bool headTrackingEnabled = false;
    float headTrackingSensitivity = 1.0f;
    bool headTrackingInvertX = false;
    bool headTrackingInvertY = false;

    std::vector<AlternativeInputTarget> targets; ///< in scan order
    int32_t scanIndex = -1;                      ///< highlighted target, -1 none
    float scanTimer = 0.0f;
    bool scanForward = true;
    Math::Vector2 pointer;         ///< raw pointer in pixels
    Math::Vector2 smoothedPointer; ///< what dwell tests against
    int32_t dwellTarget = -1;      ///< target under the smoothed pointer, -1 none
    float dwellTimer = 0.0f;

private:
    bool ValidIndex(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(targets.size()); }
    void Activate(int32_t index);
    void UpdateDwell(float dt);
};

} // namespace Orvek::Accessibility
