/*
 * Checks the queue of subtitles and captions: which lines are accepted, how long they stay, how
 * they fade and where their box is drawn. Show and ShowCaption append to one list shared by both
 * kinds, Update takes time off the entries and drops finished ones from the front, and Render
 * draws what is left. Most tests work on the list alone; the last one draws into a headless GUI
 * and finds shapes by colour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/SubtitleSystem.h"
#include "Support/HeadlessGui.h"

namespace {

using Orvek::GUI::SubtitleSystem;

// Both kinds start switched off, so tests about timing and layout switch them on first.
SubtitleSystem Enabled()
{
    SubtitleSystem subtitles;
    subtitles.subtitlesEnabled = true;
    subtitles.captionsEnabled = true;
    return subtitles;
}

std::vector<std::string> Texts(const SubtitleSystem& subtitles)
{
    std::vector<std::string> texts;
    for (const auto& entry : subtitles.Entries()) {
        texts.push_back(entry.text);
    }
    return texts;
}

// The switch is read when a line arrives: the caption refused at first does not turn up after
// captions are enabled, and the later one is accepted.
TEST(SubtitleSystemTest, LinesOfADisabledKindAreNotAdded)
{
    SubtitleSystem subtitles;
    subtitles.Show("spoken", "Ann", {1, 1, 1}, 3.0f);
    subtitles.ShowCaption("door", 0, 2.5f);
    EXPECT_TRUE(subtitles.Entries().empty());
    subtitles.captionsEnabled = true;
    subtitles.ShowCaption("door", 0, 2.5f);
    subtitles.Show("spoken", "Ann", {1, 1, 1}, 3.0f);
    EXPECT_EQ(Texts(subtitles), (std::vector<std::string>{"door"}));
}

TEST(SubtitleSystemTest, AFifthLineDropsTheOldestAtOnce)
{
    SubtitleSystem subtitles = Enabled();
    for (const char* text : {"one", "two", "three", "four", "five"}) {
        subtitles.Show(text, "", {1, 1, 1}, 3.0f);
    }
    EXPECT_EQ(Texts(subtitles), (std::vector<std::string>{"two", "three", "four", "five"}));
}

TEST(SubtitleSystemTest, LinesFadeInTheirLastHalfSecondAndLeaveOnlyFromTheFront)
{
    SubtitleSystem subtitles = Enabled();
    subtitles.Show("long", "", {1, 1, 1}, 5.0f);
    subtitles.Show("short", "", {1, 1, 1}, 1.0f);
    struct Step {
        float dt;
        std::vector<std::string> left;
        float shortAlpha;
    };
    // Opacity is the remaining time over 0.5 s, held between 0 and 1. The short line has 0.75 s
    // left after the first step and is opaque, then 0.25 s, which gives 0.5, then none. The long
    // line has 5 - 0.25 - 0.5 - 1 = 3.25 s left, which the last step uses up exactly. These times
    // are exact in binary, so no rounding error keeps a line alive.
    const Step steps[] = {
        {0.25f, {"long", "short"}, 1.0f},
        {0.5f, {"long", "short"}, 0.5f},
        {1.0f, {"long", "short"}, 0.0f}, // expired behind a live line: it waits, invisible
        {3.25f, {}, 0.0f},               // the first line's time is up: both go
    };
    for (const Step& step : steps) {
        subtitles.Update(step.dt);
        EXPECT_EQ(Texts(subtitles), step.left);
        // The short line can be read at index 1 only while both lines are there; after the last
        // step the list is empty.
        if (subtitles.Entries().size() == 2) {
            EXPECT_FLOAT_EQ(SubtitleSystem::LineAlpha(subtitles.Entries()[1].remaining), step.shortAlpha);
        }
    }
    // A line of duration 3 at 2.75 s draws at half its opacity and goes with the update that reaches 0.
    subtitles.Show("three", "", {1, 1, 1}, 3.0f);
    subtitles.Update(2.75f);
    EXPECT_FLOAT_EQ(SubtitleSystem::LineAlpha(subtitles.Entries().front().remaining), 0.5f);
    subtitles.Update(0.25f);
    EXPECT_TRUE(subtitles.Entries().empty());
}

TEST(SubtitleSystemTest, DirectionMarksTable)
{
    // Directions 1 to 5 have marks; 0 and the values just outside the range give an empty string.
    const char* const expected[] = {"", "< ", "> ", "^ ", "v ", "~ ", ""};
    for (int direction = 0; direction <= 6; ++direction) {
        EXPECT_STREQ(SubtitleSystem::DirectionMark(direction), expected[direction]) << direction;
    }
    EXPECT_STREQ(SubtitleSystem::DirectionMark(-1), "");
}

TEST(SubtitleSystemTest, TheBoxIsPaddedByFontSizeAndSitsAboveTheVerticalPosition)
{
    Orvek::Testing::HeadlessGui gui(1000.0f, 800.0f);
    SubtitleSystem subtitles = Enabled();
    subtitles.Show("Hello", "Ann", {1, 0, 0}, 3.0f);
    subtitles.ShowCaption("thunder", 2, 3.0f);
    gui.Frame([&]() { subtitles.Render(1000, 800); });

    // fontSize 24: padding 8, line height 28; two lines: content height 72, first line at 800 * 0.85 - 72.
    const auto box = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(0, 0, 0, static_cast<int>(0.7f * 255.0f)));
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->x0, 500.0f - 350.0f - 8.0f, 0.01f);
    EXPECT_NEAR(box->x1, 500.0f + 350.0f + 8.0f, 0.01f);
    // The content height is two lines of 28 plus twice the padding of 8, so 72, and 800 * 0.85 =
    // 680 minus 72 puts the first line at 608. The box runs from one padding above that down to
    // 680.
    EXPECT_NEAR(box->y0, 608.0f - 8.0f, 0.01f);
    EXPECT_NEAR(box->y1, 608.0f + 72.0f, 0.01f);
    // The speaker label in its colour, no shadow; the caption centred with one.
    EXPECT_TRUE(Orvek::Testing::HeadlessGui::Foreground(IM_COL32(255, 0, 0, 255)).has_value());
    const auto shadow = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(0, 0, 0, 204));
    ASSERT_TRUE(shadow.has_value());
    EXPECT_GT(shadow->y0, 608.0f + 28.0f - 1.0f); // only the second line (the caption) casts one

    // Render obeys the switches too: both lines are still in the list with time left, yet nothing
    // is drawn.
    subtitles.subtitlesEnabled = false;
    subtitles.captionsEnabled = false;
    gui.Frame([&]() { subtitles.Render(1000, 800); });
    EXPECT_EQ(Orvek::Testing::HeadlessGui::ForegroundVertexCount(), 0);
}

} // namespace
