#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "Math/Vector3.h"

namespace Orvek::Accessibility {

/// One fading dot: a sound that just started.
struct SoundIndicator {
    std::string label;      ///< the sound's file name
    Math::Vector3 color;    ///< RGB 0..1
    float duration = 1.5f;  ///< seconds
    float remaining = 1.5f; ///< seconds
    float alpha = 1.0f;
    bool persistent = false; ///< pulses instead of fading; nothing in the player sets it
};

/// A column of labelled, fading dots near the top right of the screen, one per sound that started, so that
/// players who cannot hear see that sounds play. Indicators are queued whether or not the system is
/// enabled; enabled decides whether they age and are drawn. Main thread only.
class AudioIndicatorSystem {
public:
    static constexpr size_t kMaxIndicators = 10;

    /// Refreshes the queued indicator of the same label in place, else appends one; the oldest go beyond ten.
    void AddIndicator(const std::string& label, const Math::Vector3& color, float duration);
    /// Ages the indicators and removes those whose time has run out; nothing unless enabled.
    void Update(float dt);
    /// Draws the column on the GUI's foreground draw list; inside a GUI frame.
    void Render(uint32_t width, uint32_t height) const;
    void Clear() { std::deque<SoundIndicator>().swap(m_Indicators); }

    const std::deque<SoundIndicator>& Indicators() const { return m_Indicators; }

    bool enabled = false;
    float dotSize = 12.0f; ///< pixels
    float columnX = 0.97f; ///< of the screen width
    float columnY = 0.05f; ///< of the screen height
    bool showLabels = true;
    float pulsePhase = 0.0f; ///< radians

private:
    std::deque<SoundIndicator> m_Indicators; ///< oldest first
};

} // namespace Orvek::Accessibility
