/*
 * Checks that choosing a font family stores it, sets ImGui's default font and writes a log line,
 * and that the spacings are kept within their ranges. One test runs with a headless GUI and its
 * font atlas, the other with no ImGui context, where the settings must still be stored.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "Accessibility/FontLibrary.h"
#include "Support/HeadlessGui.h"
#include "Support/LogCapture.h"

namespace {

using Orvek::Accessibility::FontLibrary;

// A family outside the known ones, such as 9, is still stored, but it changes no font and logs
// nothing.
TEST(FontLibraryTest, EachFamilySetsTheDefaultFontAndLogsIt)
{
    Orvek::Testing::HeadlessGui gui;
    ImFont* first = ImGui::GetIO().Fonts->Fonts[0];
    ImGui::GetIO().FontDefault = nullptr;
    struct Case {
        uint8_t family;
        const char* line;
        bool changed;
    };
    const Case cases[] = {
        {0, "FontLibrary: Set to Default font", true},
        {1, "FontLibrary: Set to Monospace font", true}, // one font in the atlas: the first serves
        {2, "(letter=2.0, word=4.0, line=1.5)", true},
        {9, "FontLibrary", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.family));
        // Cleared for each row, so a font left over from the row before cannot pass for this row's
        // result.
        ImGui::GetIO().FontDefault = nullptr;
        FontLibrary fonts;
        Orvek::Testing::LogCapture log;
        fonts.SetFont(c.family);
        EXPECT_EQ(fonts.family, c.family);
        EXPECT_EQ(fonts.changed, c.changed);
        // For the unknown family the row holds just the common prefix, so this also checks that no
        // other line of the library was logged.
        EXPECT_EQ(log.Contains(c.line), c.changed);
        EXPECT_EQ(ImGui::GetIO().FontDefault, c.changed ? first : nullptr);
    }
}

TEST(FontLibraryTest, SpacingsAreClampedAndReplaceTheDyslexiaOnes)
{
    FontLibrary fonts; // no GUI context at all: stored and logged, no atlas touched
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    Orvek::Testing::LogCapture log;
    fonts.SetFont(2);
    EXPECT_TRUE(log.Contains("OpenDyslexic font not embedded"));
    EXPECT_FLOAT_EQ(fonts.letterSpacing, 2.0f);
    // Family 2 brought its own letter spacing of 2. Explicit settings must replace it, even with
    // zeros.
    fonts.ApplySettings(0, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(fonts.family, 0);
    EXPECT_FLOAT_EQ(fonts.letterSpacing, 0.0f);
    EXPECT_FLOAT_EQ(fonts.wordSpacing, 0.0f);
    EXPECT_FLOAT_EQ(fonts.lineSpacing, 1.0f);
    // Each value is outside its range: letter spacing 50 is cut to 10, word spacing -3 is raised
    // to 0 and line spacing 9 is cut to 3.
    fonts.ApplySettings(1, 50.0f, -3.0f, 9.0f);
    EXPECT_FLOAT_EQ(fonts.letterSpacing, 10.0f);
    EXPECT_FLOAT_EQ(fonts.wordSpacing, 0.0f);
    EXPECT_FLOAT_EQ(fonts.lineSpacing, 3.0f);
}

} // namespace
