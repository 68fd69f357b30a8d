/*
 * Keeps a short queue of coloured dots for recent sounds and draws it as a column, oldest at the
 * top. AddIndicator fills or refreshes the queue, Update turns the time left into an alpha, and
 * Render reads that alpha as both opacity and dot size. Render changes nothing, so the dots fade
 * only if Update runs each frame as well.
 */
#include "Accessibility/AudioIndicatorSystem.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace Orvek::Accessibility {

namespace {

constexpr float kTwoPi = 6.2832f;

ImU32 Colour(const Math::Vector3& rgb, float alpha)
{
    const auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return IM_COL32(byte(rgb.x), byte(rgb.y), byte(rgb.z), byte(alpha));
}

} // namespace

void AudioIndicatorSystem::AddIndicator(const std::string& label, const Math::Vector3& color, float duration)
{
    // Persistent entries are passed over, so a fading dot may share a label with a pulsing one. A
    // refreshed dot keeps its place in the column.
    for (SoundIndicator& indicator : m_Indicators) {
        if (!indicator.persistent && indicator.label == label) {
            indicator.color = color;
            indicator.duration = duration;
            indicator.remaining = duration;
            indicator.alpha = 1.0f;
            return;
        }
    }
    m_Indicators.push_back(SoundIndicator{label, color, duration, duration, 1.0f, false});
    while (m_Indicators.size() > kMaxIndicators) {
        m_Indicators.pop_front();
    }
}

void AudioIndicatorSystem::Update(float dt)
{
    if (!enabled) {
        return;
    }
    pulsePhase += 3.0f * dt;
    // One subtraction is enough while a step adds less than a full turn, which holds for dt up to
    // about two seconds.
    if (pulsePhase > kTwoPi) {
        pulsePhase -= kTwoPi;
    }
    for (SoundIndicator& indicator : m_Indicators) {
        if (indicator.persistent) {
            indicator.alpha = 0.5f + 0.5f * std::sin(pulsePhase);
            continue;
        }
        indicator.remaining -= dt;
        // Doubling makes the fade start at exactly 1, so there is no jump: 0.25 s left gives 0.5.
        if (indicator.remaining < 0.5f) {
            indicator.alpha = std::max(2.0f * indicator.remaining, 0.0f);
        }
    }
    std::erase_if(m_Indicators,
                  [](const SoundIndicator& indicator) { return !indicator.persistent && indicator.remaining <= 0.0f; });
}

void AudioIndicatorSystem::Render(uint32_t width, uint32_t height) const
{
    if (!enabled || m_Indicators.empty()) {
        return;
    }
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const float x = static_cast<float>(width) * columnX;
    for (size_t i = 0; i < m_Indicators.size(); ++i) {
        const SoundIndicator& indicator = m_Indicators[i];
        // Centres lie three dot radii apart: with the defaults on a 1080 pixel high screen, at 54,
        // 90, 126 and so on.
        const ImVec2 centre(x, static_cast<float>(height) * columnY + static_cast<float>(i) * 3.0f * dotSize);
        const ImU32 colour = Colour(indicator.color, indicator.alpha);
        // The dot shrinks as it fades.
        list->AddCircleFilled(centre, dotSize * indicator.alpha, colour, 16);
        if (indicator.persistent) {
            list->AddCircle(centre, (1.0f + 0.3f * indicator.alpha) * dotSize, colour, 16, 2.0f);
        }
        if (showLabels && !indicator.label.empty()) {
            const ImVec2 size = ImGui::CalcTextSize(indicator.label.c_str());
            // The text ends 4 pixels left of the full-size dot, so it stays put while the dot
            // shrinks.
            list->AddText(ImVec2(centre.x - dotSize - 4.0f - size.x, centre.y - size.y * 0.5f),
                          IM_COL32(255, 255, 255, static_cast<int>(std::clamp(indicator.alpha, 0.0f, 1.0f) * 255.0f)),
                          indicator.label.c_str());
        }
    }
}

} // namespace Orvek::Accessibility
