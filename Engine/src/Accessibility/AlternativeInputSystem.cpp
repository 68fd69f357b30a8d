/*
 * Lets the user activate on-screen targets by resting the pointer on them or by stepping a
 * highlight through them. Each update advances the scan first and dwell second; both work on the
 * same target list and end in the same activation call. Rendering only reads the state that the
 * updates left behind, so it can be skipped or repeated without affecting timing. Targets are
 * referred to by index, so indices are checked against the list before a stored one is used.
 */
#include "Accessibility/AlternativeInputSystem.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvek::Accessibility {

void AlternativeInputSystem::Update(float dt)
{
    if (scanEnabled && scanActive) {
        UpdateScanning(dt);
    }
    if (dwellEnabled) {
        UpdateDwell(dt);
    }
}

void AlternativeInputSystem::UpdateDwell(float dt)
{
    // The weight applies per update and is not scaled by dt. At 0.3, a pointer jumping from 0 to
    // 100 is smoothed to 30, then 51.
    smoothedPointer.x = smoothing * pointer.x + (1.0f - smoothing) * smoothedPointer.x;
    smoothedPointer.y = smoothing * pointer.y + (1.0f - smoothing) * smoothedPointer.y;

    int32_t under = -1;
    for (size_t i = 0; i < targets.size(); ++i) {
        const AlternativeInputTarget& t = targets[i];
        if (smoothedPointer.x >= t.x && smoothedPointer.x <= t.x + t.width && smoothedPointer.y >= t.y &&
            smoothedPointer.y <= t.y + t.height) {
            under = static_cast<int32_t>(i);
            // Where targets overlap, the one earliest in the list wins.
            break;
        }
    }
    if (under < 0) {
        dwellTarget = -1;
        dwellTimer = 0.0f;
    } else if (under != dwellTarget) {
        // The update that enters a target only starts the count; dt is added from the next one on.
        dwellTarget = under;
        dwellTimer = 0.0f;
    } else {
        dwellTimer += dt;
        if (dwellTimer >= dwellTime) {
            // Reset before activating, so a pointer that stays put activates again after another
            // full dwellTime.
            dwellTimer = 0.0f;
            Activate(under);
        }
    }
}

void AlternativeInputSystem::UpdateScanning(float dt)
{
    if (targets.empty()) {
        return;
    }
    const auto count = static_cast<int32_t>(targets.size());
    scanTimer += dt;
    if (scanTimer >= scanInterval) {
        // Time beyond the interval is dropped, so a long frame moves the highlight one step at
        // most.
        scanTimer = 0.0f;
        // The index is -1 until the first step, so there may be no old highlight to remove.
        if (ValidIndex(scanIndex)) {
            targets[static_cast<size_t>(scanIndex)].highlighted = false;
        }
        int32_t next = scanIndex;
        if (scanForward) {
            next = scanIndex + 1;
            if (next >= count) {
                if (scanBounce) {
                    // Turning back skips the end target, which was just shown: three targets scan
                    // as 0, 1, 2, 1, 0, 1.
                    next = count - 2;
                    scanForward = false;
                } else {
                    next = 0;
                }
            }
        } else {
            next = scanIndex - 1;
            if (next < 0) {
                next = 1;
                scanForward = true;
            }
        }
        // With a single target, a bounce asks for -1 or 1; the clamp keeps it at 0.
        scanIndex = std::clamp(next, 0, count - 1);
        targets[static_cast<size_t>(scanIndex)].highlighted = true;
    }

    // The switches are keys; without a GUI there is nothing to read them from.
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    const bool select = ImGui::IsKeyPressed(ImGuiKey_Enter, true) || ImGui::IsKeyPressed(ImGuiKey_Space, true);
    if (switchCount > 1 && ImGui::IsKeyPressed(ImGuiKey_Tab, true)) {
        // Filling the timer makes the next update take the step, through the same wrap and bounce
        // rules as a timed one. A select in this same update still activates the current target.
        scanTimer = scanInterval;
    }
    if (select && ValidIndex(scanIndex)) {
        Activate(scanIndex);
    }
}

void AlternativeInputSystem::Activate(int32_t index)
{
    // Copied: an activate function may change the target list.
    const std::function<void()> activate = targets[static_cast<size_t>(index)].activate;
    if (activate) {
        activate();
    }
}

int AlternativeInputSystem::FilledRingSegments() const
{
    // Written as a negated comparison so that a NaN timer also gives an empty ring.
    if (!ValidIndex(dwellTarget) || !(dwellTimer > 0.0f)) {
        return 0;
    }
    // A dwell time of 0 or less would divide by zero: the ring counts as full.
    const float progress = dwellTime > 0.0f ? std::clamp(dwellTimer / dwellTime, 0.0f, 1.0f) : 1.0f;
    // Rounding down keeps the last segment unfilled until the dwell is complete: 0.5 s of a 1 s
    // dwell fills 12 of 24.
    return static_cast<int>(std::floor(progress * static_cast<float>(kRingSegments)));
}

void AlternativeInputSystem::Render() const
{
    if (scanEnabled && scanActive) {
        DrawScanHighlight();
    }
    if (!dwellEnabled || !showDwellRing) {
        return;
    }
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImVec2 centre(smoothedPointer.x, smoothedPointer.y);
    list->AddCircle(centre, ringRadius, IM_COL32(100, 200, 255, 120), kRingSegments, 2.0f);
    list->AddCircleFilled(centre, 3.0f, IM_COL32(100, 200, 255, 200), 12);
    const int filled = FilledRingSegments();
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    // Angle 0 points right and y grows downwards, so starting a quarter turn back fills the ring
    // clockwise from the top.
    constexpr float kTop = -0.5f * std::numbers::pi_v<float>;
    for (int i = 0; i < filled; ++i) {
        const float a0 = static_cast<float>(i) / kRingSegments * kTurn + kTop;
        const float a1 = static_cast<float>(i + 1) / kRingSegments * kTurn + kTop;
        list->AddLine(ImVec2(centre.x + std::cos(a0) * ringRadius, centre.y + std::sin(a0) * ringRadius),
                      ImVec2(centre.x + std::cos(a1) * ringRadius, centre.y + std::sin(a1) * ringRadius),
                      IM_COL32(255, 200, 50, 220), 3.0f);
    }
}

void AlternativeInputSystem::DrawScanHighlight() const
{
    if (!ValidIndex(scanIndex)) {
        return;
    }
    const AlternativeInputTarget& t = targets[static_cast<size_t>(scanIndex)];
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRect(ImVec2(t.x - 3.0f, t.y - 3.0f), ImVec2(t.x + t.width + 3.0f, t.y + t.height + 3.0f),
                  IM_COL32(80, 180, 255, 220), 4.0f, 0, 3.0f);
    if (t.label.empty()) {
        return;
    }
    const ImVec2 size = ImGui::CalcTextSize(t.label.c_str());
    // Centred over the target. The backing reaches 2 pixels below the text and so ends 5 above the
    // target, clear of the outline.
    const ImVec2 corner(t.x + (t.width - size.x) * 0.5f, t.y - size.y - 7.0f);
    list->AddRectFilled(ImVec2(corner.x - 4.0f, corner.y - 2.0f),
                        ImVec2(corner.x + size.x + 4.0f, corner.y + size.y + 2.0f), IM_COL32(20, 20, 30, 200), 3.0f);
    list->AddText(corner, IM_COL32(80, 180, 255, 255), t.label.c_str());
}

void AlternativeInputSystem::ClearTargets()
{
    targets.clear();
    // The dwell fields can stay: an index outside the list draws no ring, and the next dwell
    // update finds nothing under the pointer and resets them.
    scanIndex = -1;
}

} // namespace Orvek::Accessibility
