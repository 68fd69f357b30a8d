/*
 * Feeds an input system fixed time steps and pointer positions, and checks which target it scans
 * to, dwells on or activates. The logic tests need no GUI: they call Update and read the public
 * state, with activations gathered in a list that each target's callback appends to. The drawing
 * tests set that state by hand, render inside a headless ImGui frame and find each shape again by
 * its exact colour. Changing a colour, a default time or the ring's 24 segments in the system
 * therefore breaks tests here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Accessibility/AlternativeInputSystem.h"
#include "Support/HeadlessGui.h"

namespace {

using Orvek::Accessibility::AlternativeInputSystem;
using Orvek::Accessibility::AlternativeInputTarget;

// Builds a target whose callback appends its id to the log. The callback keeps the raw pointer, so
// the log must outlive the system that holds the target. Without a log, activate is left unset,
// which suits tests that look only at indices.
AlternativeInputTarget Box(float x, float y, float w, float h, std::vector<int>* log = nullptr, int id = 0)
{
    AlternativeInputTarget target;
    target.x = x;
    target.y = y;
    target.width = w;
    target.height = h;
    if (log != nullptr) {
        target.activate = [log, id]() { log->push_back(id); };
    }
    return target;
}

// Three targets give the shortest row with a middle one. Seven visits with bounce cover a turn at
// both ends, and neither end is visited twice in a row; five visits are enough to show the wrap
// from 2 back to 0.
TEST(AlternativeInputSystemTest, ScanningVisitsTheTargetsWithAndWithoutBounce)
{
    struct Case {
        bool bounce;
        std::vector<int> visits;
    };
    for (const Case& c : {Case{true, {0, 1, 2, 1, 0, 1, 2}}, Case{false, {0, 1, 2, 0, 1}}}) {
        SCOPED_TRACE(c.bounce ? "bounce" : "wrap");
        AlternativeInputSystem input;
        input.scanEnabled = true;
        input.scanBounce = c.bounce;
        input.scanInterval = 0.5f;
        for (int i = 0; i < 3; ++i) {
            input.AddTarget(Box(100.0f * static_cast<float>(i), 0.0f, 50.0f, 50.0f));
        }
        std::vector<int> visits;
        for (size_t step = 0; step < c.visits.size(); ++step) {
            // Each 0.5 s interval is split into two halves, so the test sees both that the first
            // half leaves the index alone and that the second moves it. Before the first full
            // interval the index is still -1.
            input.Update(0.25f);
            EXPECT_EQ(input.scanIndex, step == 0 ? -1 : c.visits[step - 1]) << "half an interval changes nothing";
            input.Update(0.25f);
            visits.push_back(input.scanIndex);
            int highlighted = 0;
            for (const AlternativeInputTarget& t : input.targets) {
                highlighted += t.highlighted ? 1 : 0;
            }
            EXPECT_EQ(highlighted, 1);
        }
        EXPECT_EQ(visits, c.visits);
    }
}

TEST(AlternativeInputSystemTest, ScanningOffOrWithoutTargetsStaysStill)
{
    AlternativeInputSystem input;
    input.scanEnabled = true;
    input.scanActive = false;
    input.AddTarget(Box(0, 0, 10, 10));
    input.Update(5.0f);
    EXPECT_EQ(input.scanIndex, -1);
    // Now the scan is active but has nothing to step onto, so the index must stay at -1 and not
    // point into an empty list.
    input.ClearTargets();
    input.scanActive = true;
    input.Update(5.0f);
    EXPECT_EQ(input.scanIndex, -1);
}

// The pointer at (75, 75) lies in both boxes, and the one added first wins, so the order of adding
// is part of the behaviour.
TEST(AlternativeInputSystemTest, DwellActivatesOncePerDwellTimeAndPicksTheFirstOfOverlappingTargets)
{
    AlternativeInputSystem input;
    input.dwellEnabled = true;
    input.smoothing = 1.0f; // the pointer as it is
    std::vector<int> activated;
    input.AddTarget(Box(0, 0, 100, 100, &activated, 1));
    input.AddTarget(Box(50, 50, 100, 100, &activated, 2)); // overlaps the first
    input.pointer = {75.0f, 75.0f};
    input.Update(0.25f); // the target is found: the dwell starts
    EXPECT_EQ(input.dwellTarget, 0);
    std::vector<float> times;
    // Twelve frames of 0.25 s cover 3 s. Activations at frames 4, 8 and 12 show that the timer
    // starts over after each one. The second between them is the default dwell time, which this
    // test does not set. Quarter seconds are exact in floating point, so the times can be compared
    // for equality.
    for (int frame = 1; frame <= 12; ++frame) {
        const size_t before = activated.size();
        input.Update(0.25f);
        if (activated.size() != before) {
            times.push_back(0.25f * static_cast<float>(frame));
        }
    }
    EXPECT_EQ(times, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(activated, (std::vector<int>{1, 1, 1}));

    input.pointer = {140.0f, 140.0f}; // only the second
    input.Update(0.25f);
    EXPECT_EQ(input.dwellTarget, 1);
    EXPECT_FLOAT_EQ(input.dwellTimer, 0.0f);
    input.pointer = {500.0f, 500.0f};
    input.Update(0.25f);
    EXPECT_EQ(input.dwellTarget, -1);
}

// An interval of zero or less means a step on each update, even one of no length. Of the four
// updates the first only finds the dwell target, which leaves three activations.
TEST(AlternativeInputSystemTest, ZeroTimesStepAndActivateEveryUpdateWithoutDividing)
{
    AlternativeInputSystem input;
    input.dwellEnabled = true;
    input.smoothing = 1.0f;
    input.dwellTime = 0.0f;
    input.scanEnabled = true;
    input.scanInterval = -1.0f;
    std::vector<int> activated;
    input.AddTarget(Box(0, 0, 10, 10, &activated, 1));
    input.AddTarget(Box(20, 0, 10, 10));
    input.pointer = {5.0f, 5.0f};
    input.Update(0.0f);
    EXPECT_EQ(input.scanIndex, 0);
    input.Update(0.0f);
    EXPECT_EQ(input.scanIndex, 1);
    input.Update(0.01f);
    input.Update(0.01f);
    EXPECT_EQ(activated.size(), 3u) << "every update after the first on the target";
    // With a dwell time of 0 the ring counts as full, where 0.5 / 0 would give infinity.
    input.dwellTimer = 0.5f;
    EXPECT_EQ(input.FilledRingSegments(), 24);
    input.dwellTime = 1.0f;
    input.dwellTimer = 7.0f;
    EXPECT_EQ(input.FilledRingSegments(), 24) << "progress is clamped";
    // Half the dwell time fills half of the 24 segments.
    input.dwellTimer = 0.5f;
    EXPECT_EQ(input.FilledRingSegments(), 12);
}

// Rendering reads the smoothed pointer, the dwell target and the timer, so they are set directly
// and no update runs. The ring has a radius of 20 around (200, 200), hence edges at 180 and 220.
TEST(AlternativeInputSystemTest, TheRingFillsFromTheTopClockwise)
{
    Orvek::Testing::HeadlessGui gui(640.0f, 480.0f);
    AlternativeInputSystem input;
    input.dwellEnabled = true;
    input.AddTarget(Box(0, 0, 400, 400));
    input.smoothedPointer = {200.0f, 200.0f};
    input.dwellTarget = 0;
    input.dwellTimer = 0.25f; // a quarter: six segments, from the top to the right
    gui.Frame([&]() { input.Render(); });
    const auto outline = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(100, 200, 255, 120));
    const auto dot = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(100, 200, 255, 200));
    const auto fill = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(255, 200, 50, 220));
    ASSERT_TRUE(outline && dot && fill);
    EXPECT_NEAR(outline->x0, 180.0f, 2.0f);
    EXPECT_NEAR(outline->x1, 220.0f, 2.0f);
    EXPECT_NEAR(dot->Width(), 6.0f, 1.0f);
    // The filled quarter spans the top-right quadrant of the ring.
    EXPECT_NEAR(fill->x0, 200.0f, 2.0f);
    EXPECT_NEAR(fill->x1, 220.0f, 2.0f);
    EXPECT_NEAR(fill->y0, 180.0f, 2.0f);
    EXPECT_NEAR(fill->y1, 200.0f, 2.0f);

    input.showDwellRing = false;
    gui.Frame([&]() { input.Render(); });
    EXPECT_EQ(Orvek::Testing::HeadlessGui::ForegroundVertexCount(), 0);
}

// The index is set by hand, and the interval of 100 s keeps the scan from moving on by itself.
TEST(AlternativeInputSystemTest, EnterActivatesTheHighlightedTarget)
{
    Orvek::Testing::HeadlessGui gui(640.0f, 480.0f);
    AlternativeInputSystem input;
    input.scanEnabled = true;
    input.scanInterval = 100.0f;
    std::vector<int> activated;
    input.AddTarget(Box(10, 40, 100, 30, &activated, 7));
    input.targets[0].label = "Start";
    input.scanIndex = 0;
    // The scan update has to run within the frame, where ImGui's key state shows the press.
    gui.PressKey(ImGuiKey_Enter, [&]() {
        input.UpdateScanning(0.0f);
        input.Render();
    });
    EXPECT_EQ(activated, (std::vector<int>{7}));
    gui.Frame([&]() { input.Render(); });
    const auto outline = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(80, 180, 255, 220));
    ASSERT_TRUE(outline);
    // The outline stands 3 pixels outside the box's left edge at 10, and its line reaches another
    // 1.5 outwards.
    EXPECT_NEAR(outline->x0, 7.0f - 1.5f, 1.0f);
    EXPECT_TRUE(Orvek::Testing::HeadlessGui::Foreground(IM_COL32(20, 20, 30, 200)).has_value()) << "label box";
}

} // namespace
