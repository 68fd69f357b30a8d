/*
 * Checks how a scene's JSON text becomes a set of content warnings, or no set at all, and how the
 * warning screen shows or hides itself with each set it is given.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "GUI/ContentWarningScreen.h"
#include "SceneContentWarnings.h"

namespace {

TEST(SceneContentWarningsTest, ReadsTheBlockOrLeavesTheScreenAlone)
{
    // A missing block, unreadable text, flags given as a string or a list entry that is not a
    // string hand over nothing. A block that is a number, or a list that is a plain string, still
    // hands over an empty set. Numeric flags are cut to a whole number, so 2.9 gives 2.
    struct Case {
        const char* text;
        bool handedOver;
        uint32_t flags;
        std::size_t customCount;
    };
    const Case cases[] = {
        {R"({"entities": []})", false, 0, 0},
        {R"({"contentWarnings": {"flags": 4, "customWarnings": ["Bats"]}})", true, 4, 1},
        {R"({"contentWarnings": {"flags": 0, "customWarnings": []}})", true, 0, 0},
        {R"({"contentWarnings": {"flags": true}})", true, 1, 0},
        {R"({"contentWarnings": {"flags": 2.9}})", true, 2, 0},
        {R"({"contentWarnings": {"flags": "4"}})", false, 0, 0},
        {R"({"contentWarnings": {"customWarnings": ["a", 3]}})", false, 0, 0},
        {R"({"contentWarnings": {"customWarnings": "a"}})", true, 0, 0},
        {R"({"contentWarnings": 7})", true, 0, 0},
        {"[1]", false, 0, 0},
        {"{broken", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto warnings = ReadSceneContentWarnings(c.text);
        ASSERT_EQ(warnings.has_value(), c.handedOver);
        if (warnings) {
            EXPECT_EQ(warnings->flags, c.flags);
            EXPECT_EQ(warnings->customWarnings.size(), c.customCount);
        }
    }
}

TEST(SceneContentWarningsTest, EveryNewSetStartsTheNoticeOver)
{
    Orvek::GUI::ContentWarningScreen screen;
    EXPECT_FALSE(screen.IsVisible());
    screen.SetWarnings({256, {}});
    EXPECT_TRUE(screen.IsVisible()); // a bit without text still counts
    screen.SetWarnings({});
    EXPECT_FALSE(screen.IsVisible());
    // Custom text alone, with no flag set, is enough for a warning.
    screen.SetWarnings({0, {"Bats"}});
    EXPECT_TRUE(screen.HasWarnings());
    EXPECT_EQ(Orvek::GUI::ContentWarningScreen::GetCategoryName(8), "Heights / Vertigo");
    // 3 is the bits 1 and 2 together, so it stands for no single category.
    EXPECT_EQ(Orvek::GUI::ContentWarningScreen::GetCategoryName(3), "");
}

} // namespace
