/*
 * Checks the order, lifetime, logging and drawing of queued announcements. Announce puts a text in
 * the queue, Update takes time off the entries and drops those that have run out, and Render draws
 * a banner for the queue's front when the announcer is enabled. Queueing and counting down work
 * without a GUI or the enabled flag, so only the banner test opens a headless one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Accessibility/Announcer.h"
#include "Support/HeadlessGui.h"
#include "Support/LogCapture.h"

namespace {

using Orvek::Accessibility::AccessibilityAnnouncer;
using Orvek::Accessibility::AnnouncementPriority;

// Keeps the queue's order, front first, so one comparison checks both which announcements remain
// and where they stand.
std::vector<std::string> Texts(const AccessibilityAnnouncer& announcer)
{
    std::vector<std::string> texts;
    for (const auto& announcement : announcer.Queue()) {
        texts.push_back(announcement.text);
    }
    return texts;
}

// Warnings and criticals enter at the front, infos and actions at the back, and beyond five the
// back entry is dropped. A sixth info therefore removes itself, while a warning after five infos
// pushes out "5".
TEST(AnnouncerTest, UrgentAnnouncementsGoFirstAndTheBackOneGoesBeyondFive)
{
    constexpr auto INFO = AnnouncementPriority::INFO;
    constexpr auto WARNING = AnnouncementPriority::WARNING;
    constexpr auto CRITICAL = AnnouncementPriority::CRITICAL;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, AnnouncementPriority>> announced;
        std::vector<std::string> queue;
    };
    const Case cases[] = {
        {"six infos keep the first five",
         {{"1", INFO}, {"2", INFO}, {"3", INFO}, {"4", INFO}, {"5", INFO}, {"6", INFO}},
         {"1", "2", "3", "4", "5"}},
        {"a warning after five infos drops the last info",
         {{"1", INFO}, {"2", INFO}, {"3", INFO}, {"4", INFO}, {"5", INFO}, {"w", WARNING}},
         {"w", "1", "2", "3", "4"}},
        {"the newest urgent one is shown first",
         {{"w1", WARNING}, {"w2", WARNING}, {"c", CRITICAL}},
         {"c", "w2", "w1"}},
        {"actions queue behind", {{"a", AnnouncementPriority::ACTION}, {"w", WARNING}, {"i", INFO}}, {"w", "a", "i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessibilityAnnouncer announcer;
        for (const auto& [text, priority] : c.announced) {
            announcer.Announce(text, priority);
        }
        EXPECT_EQ(Texts(announcer), c.queue);
    }
}

TEST(AnnouncerTest, AllAnnouncementsCountDownTogether)
{
    AccessibilityAnnouncer announcer;
    announcer.Announce("first", AnnouncementPriority::INFO);
    // After this step "first" has 1 s left while "second" starts with its full 3 s. The next
    // second ends the one and leaves the other 2 s.
    announcer.Update(2.0f);
    announcer.Announce("second", AnnouncementPriority::INFO);
    announcer.Update(1.0f);
    EXPECT_EQ(Texts(announcer), (std::vector<std::string>{"second"})); // first's 3 s are up
    EXPECT_FLOAT_EQ(announcer.Queue().front().remaining, 2.0f);
    // A waiting announcement loses its time too: expired ones go wherever they stand.
    announcer.Announce("urgent", AnnouncementPriority::WARNING);
    // "urgent" stands before "second" here, yet "second" is the one that expires. Removal that
    // looked only at the front would keep it.
    announcer.Update(2.0f);
    EXPECT_EQ(Texts(announcer), (std::vector<std::string>{"urgent"}));
}

TEST(AnnouncerTest, LoggingOnlyWhenAsked)
{
    AccessibilityAnnouncer announcer;
    {
        // The inner block ends this capture before the second one begins, so the two do not
        // overlap.
        Orvek::Testing::LogCapture log;
        announcer.Announce("quiet", AnnouncementPriority::ACTION);
        EXPECT_FALSE(log.Contains("[Announce/"));
    }
    announcer.logAnnouncements = true;
    Orvek::Testing::LogCapture log;
    announcer.Announce("Door opened", AnnouncementPriority::CRITICAL);
    EXPECT_TRUE(log.Contains("[Announce/CRITICAL] Door opened"));
}

TEST(AnnouncerTest, TheBannerFadesInTheLastHalfSecondAndOnlyWhenEnabled)
{
    Orvek::Testing::HeadlessGui gui(640.0f, 480.0f);
    AccessibilityAnnouncer announcer;
    announcer.Announce("Checkpoint", AnnouncementPriority::WARNING);
    gui.Frame([&]() { announcer.Render(); });
    EXPECT_EQ(Orvek::Testing::HeadlessGui::ForegroundVertexCount(), 0) << "disabled: queued but not drawn";

    announcer.enabled = true;
    // The opacity is the time left over half a second: 0.25 / 0.5 = 0.5. The background's alpha of
    // 200 becomes 100, and 255 becomes 127 because the fraction is cut off.
    announcer.Update(2.75f); // 0.25 s left: half opacity
    gui.Frame([&]() { announcer.Render(); });
    const auto banner = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(20, 20, 30, 100));
    const auto stripe = Orvek::Testing::HeadlessGui::Foreground(IM_COL32(255, 180, 50, 127));
    ASSERT_TRUE(banner && stripe);
    // The line height is taken from the running GUI, so the expected position follows its font and
    // style. The banner is that line plus 8 pixels high and ends at the bottom of the screen.
    const float line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    EXPECT_NEAR(banner->y0, 480.0f - (line + 8.0f), 0.01f);
    EXPECT_NEAR(banner->x1, 640.0f, 0.01f);
    EXPECT_NEAR(stripe->Width(), 4.0f, 0.01f);
    EXPECT_TRUE(Orvek::Testing::HeadlessGui::Foreground(IM_COL32(220, 220, 220, 127)).has_value()); // the text
}

} // namespace
