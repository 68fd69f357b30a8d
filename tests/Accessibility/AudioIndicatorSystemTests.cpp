/*
 * Checks a short list of sound labels shown as coloured dots down the right edge of the screen.
 * Adding a label queues it or refreshes the entry that already bears it, Update ages the entries
 * and sets their alpha, and Render draws them from that state. Adding works while the system is
 * disabled, but ageing and drawing do not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Accessibility/AudioIndicatorSystem.h"
#include "Support/HeadlessGui.h"

namespace {

using Orvek::Accessibility::AudioIndicatorSystem;
const Orvek::Math::Vector3 kBlue{0.4f, 0.8f, 1.0f};

// Returns the labels oldest place first, so that a refresh which moved its entry would show up as
// a changed order.
std::vector<std::string> Labels(const AudioIndicatorSystem& indicators)
{
    std::vector<std::string> labels;
    for (const auto& indicator : indicators.Indicators()) {
        labels.push_back(indicator.label);
    }
    return labels;
}

TEST(AudioIndicatorSystemTest, ARepeatedLabelIsRefreshedInPlaceAndTheTenNewestStay)
{
    AudioIndicatorSystem indicators;
    indicators.enabled = true;
    indicators.AddIndicator("step.wav", kBlue, 1.5f);
    indicators.AddIndicator("door.wav", kBlue, 1.5f);
    indicators.Update(1.0f);
    // The same label with another colour must overwrite time and colour: "step.wav" goes from 0.5
    // s back to 1.5 s and from blue to red. "door.wav" keeps its 0.5 s, which the 0.6 s step below
    // uses up.
    indicators.AddIndicator("step.wav", Orvek::Math::Vector3{1.0f, 0.0f, 0.0f}, 1.5f);
    ASSERT_EQ(Labels(indicators), (std::vector<std::string>{"step.wav", "door.wav"})) << "kept its place";
    EXPECT_FLOAT_EQ(indicators.Indicators()[0].remaining, 1.5f);
    EXPECT_FLOAT_EQ(indicators.Indicators()[0].color.x, 1.0f);
    indicators.Update(0.6f);
    EXPECT_EQ(Labels(indicators), (std::vector<std::string>{"step.wav"})) << "door's time ran out";

    AudioIndicatorSystem many; // disabled: still queued
    // Eleven different labels are one more than the list holds, so the oldest, "s0.wav", is
    // dropped from the front.
    for (int i = 0; i < 11; ++i) {
        many.AddIndicator("s" + std::to_string(i) + ".wav", kBlue, 1.5f);
    }
    ASSERT_EQ(many.Indicators().size(), 10u);
    EXPECT_EQ(many.Indicators().front().label, "s1.wav");
    EXPECT_EQ(many.Indicators().back().label, "s10.wav");
    many.Update(5.0f);
    EXPECT_EQ(many.Indicators().size(), 10u) << "a disabled system does not age them";
}

TEST(AudioIndicatorSystemTest, AnIndicatorWithAQuarterSecondLeftIsHalfSizeAndHalfOpaque)
{
    Orvek::Testing::HeadlessGui gui(1000.0f, 600.0f);
    AudioIndicatorSystem indicators;
    indicators.enabled = true;
    indicators.AddIndicator("bell.wav", Orvek::Math::Vector3{1.0f, 0.0f, 0.0f}, 1.5f);
    indicators.AddIndicator("horn.wav", Orvek::Math::Vector3{0.0f, 1.0f, 0.0f}, 2.0f);
    // This leaves the bell 0.25 s and the horn 0.75 s. Alpha is the time left over half a second,
    // capped at 1, so they get 0.5 and 1.
    indicators.Update(1.25f);
    EXPECT_FLOAT_EQ(indicators.Indicators()[0].alpha, 0.5f);
    EXPECT_FLOAT_EQ(indicators.Indicators()[1].alpha, 1.0f) << "0.75 s left: not fading yet";
    gui.Frame([&]() { indicators.Render(1000, 600); });
    const auto bell = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(255, 0, 0, 127));
    const auto horn = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(0, 255, 0, 255));
    ASSERT_TRUE(bell && horn);
    EXPECT_NEAR(bell->Width(), 12.0f, 1.0f) << "radius 6 of 12";
    // Dots are centred 30 pixels in from the right edge, 1000 - 30 = 970. Shrinking happens around
    // that centre, so a fading dot stays where it was.
    EXPECT_NEAR((bell->x0 + bell->x1) / 2.0f, 970.0f, 0.5f);
    EXPECT_NEAR((bell->y0 + bell->y1) / 2.0f, 30.0f, 0.5f);
    EXPECT_NEAR(horn->Width(), 24.0f, 1.0f);
    EXPECT_NEAR((horn->y0 + horn->y1) / 2.0f, 30.0f + 36.0f, 0.5f) << "the next one three dots lower";
    const auto label = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(255, 255, 255, 255));
    ASSERT_TRUE(label);
    // The text may reach up to the full-size dot's left edge less a gap of 4: 970 - 12 - 4 = 954,
    // with one pixel of slack.
    EXPECT_LE(label->x1, 970.0f - 12.0f - 4.0f + 1.0f) << "right-aligned left of the dot";

    indicators.enabled = false;
    gui.Frame([&]() { indicators.Render(1000, 600); });
    EXPECT_EQ(Orvek::Testing::HeadlessGui::ForegroundVertexCount(), 0);
}

} // namespace
