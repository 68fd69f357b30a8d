/*
 * Script snippets call the accessibility, subtitle and announcer functions here, and the tests
 * compare both what the scripts trace and what changed in the C++ objects behind them. The fixture
 * hands the script host views of objects that it owns itself: setters write through to those
 * objects and getters read from them. When a view is taken away the functions stay callable and
 * answer with defaults. Saving takes a separate path, a callback that does not depend on the
 * views.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../Scripting/ScriptTestFixture.h"
#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/Announcer.h"
#include "AccessibilityFile.h"
#include "AccessibilityScriptContexts.h"
#include "GUI/SubtitleSystem.h"
#include "Scripting/ScriptBindingsAccessibility.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting {
namespace {

using Lines = std::vector<std::string>;

/// The script API with the player's own views of a subtitle queue, an announcer and a record.
class AccessibilityBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the host it sets up receives the views below.
        ScriptFixture::SetUp();
        // The fields refer to the fixture's record and are no copy of it: the tests read the
        // scripts' changes straight from settings.
        const AccessibilityFields fields = ScriptFieldsOf(settings);
        host.Services().accessibility = fields;
        host.Services().subtitles = &subtitleView;
        host.Services().announcer = &announcerView;
    }
    void TearDown() override
    {
        // Everything is taken back before the base tears down. A save callback may hold references
        // to locals of a test body that has already returned, so it must not be left for anything
        // that runs later.
        host.Services().accessibility = {};
        host.Services().subtitles = nullptr;
        host.Services().announcer = nullptr;
        host.Services().saveAccessibility = {};
        ScriptFixture::TearDown();
    }

    Accessibility::AccessibilitySettings settings;
    GUI::SubtitleSystem subtitles;
    Accessibility::AccessibilityAnnouncer announcer;
    // The adapters refer to the two objects above, so they are declared after them: built later
    // and destroyed earlier.
    SubtitleScriptAdapter subtitleView{subtitles};
    AnnouncerScriptAdapter announcerView{announcer};
};

TEST_F(AccessibilityBindingsTest, RecordFunctionsSpeakOfEffectsAllowedAndRefuseUnknownModes)
{
    // The first trace reads as shake true, flashing true, mode 0, strength 1, brightness 0,
    // contrast 1, font scale 1 and reduced motion false. Modes 9 and -1 are refused and leave the
    // 3 set just before them. The script side speaks of what is allowed, so setting shake to false
    // stores disableScreenShake as true.
    EXPECT_EQ(
        RunSnippet("Trace('' + Accessibility_GetScreenShake() + Accessibility_GetFlashingLights() +"
                   " Colorblind_GetMode() + Colorblind_GetStrength() + Accessibility_GetBrightness() +"
                   " Accessibility_GetContrast() + Accessibility_GetFontScale() +"
                   " Accessibility_GetReducedMotion());"
                   "Accessibility_SetScreenShake(false); Accessibility_SetFlashingLights(false);"
                   "Colorblind_SetMode(CB_TRITANOPIA); Colorblind_SetMode(9); Colorblind_SetMode(-1);"
                   "Trace('' + Colorblind_GetMode()); Colorblind_SetMode(CB_ACHROMATOPSIA);"
                   "Accessibility_SetContrast(-3); Accessibility_SetBrightness(0.5);"
                   "Accessibility_SetFontScale(9); Colorblind_SetStrength(2); Accessibility_SetReducedMotion(true);"
                   "Trace('' + Accessibility_GetScreenShake() + Accessibility_GetFlashingLights() +"
                   " Colorblind_GetMode() + ',' + Accessibility_GetContrast());"),
        (Lines{"truetrue01011false", "3", "falsefalse7,-3"}));
    EXPECT_TRUE(settings.disableScreenShake);
    EXPECT_TRUE(settings.disableFlashingLights);
    EXPECT_EQ(settings.colorblindMode, 7u);
    // The setters store finite numbers without clamping: a contrast of -3 and a font scale of 9
    // stay as given, whereas reading a file would bring that font scale down to 3.
    EXPECT_FLOAT_EQ(settings.screenContrast, -3.0f);
    EXPECT_FLOAT_EQ(settings.screenBrightness, 0.5f);
    EXPECT_FLOAT_EQ(settings.fontScale, 9.0f);
    EXPECT_FLOAT_EQ(settings.colorblindStrength, 2.0f);
    EXPECT_TRUE(settings.reducedMotion);
}

TEST_F(AccessibilityBindingsTest, NumbersThatAreNotFiniteAreRefusedAtTheSetter)
{
    // Saved, a NaN would make the next start refuse the whole settings file.
    Orvek::Testing::LogCapture log;
    // The script makes its NaN and infinity from bit patterns and passes one of them, or the
    // negative infinity, to each of the four float setters.
    RunSnippet("float nan = fpFromIEEE(uint(0x7fc00000)); float inf = fpFromIEEE(uint(0x7f800000));"
               "Accessibility_SetFontScale(nan); Accessibility_SetBrightness(inf); Accessibility_SetContrast(-inf);"
               "Colorblind_SetStrength(nan);");
    const Accessibility::AccessibilitySettings defaults;
    // Compared exactly with a fresh record. A NaN that slipped through would fail too, as it
    // equals nothing, itself included.
    EXPECT_EQ(settings.fontScale, defaults.fontScale);
    EXPECT_EQ(settings.screenBrightness, defaults.screenBrightness);
    EXPECT_EQ(settings.screenContrast, defaults.screenContrast);
    EXPECT_EQ(settings.colorblindStrength, defaults.colorblindStrength);
    for (const char* function : {"Accessibility_SetFontScale", "Accessibility_SetBrightness",
                                 "Accessibility_SetContrast", "Colorblind_SetStrength"}) {
        // The refusal has to name the script function, so that a script's writer can find the
        // call.
        EXPECT_TRUE(log.Contains(std::string(function) + ": refused ")) << function;
    }
}

TEST_F(AccessibilityBindingsTest, SubtitlesQueueOnlyWhileEnabledAndKeepTheFourNewest)
{
    // The first line is shown while subtitles are off and is dropped, not kept for later. After
    // enabling, five lines and the red one make six, of which line3, line4, line5 and the red one
    // remain. The caption is not queued because captions have a switch of their own, still off
    // here.
    EXPECT_EQ(RunSnippet("Subtitle_Show('lost'); Trace('' + Subtitle_IsEnabled() + Subtitle_GetFontSize());"
                         "Subtitle_SetEnabled(true); Subtitle_SetFontSize(40);"
                         "for (int i = 1; i <= 5; i++) Subtitle_Show('line' + i);"
                         "Subtitle_ShowWithColor('red', 'Ann', 1, 0, 0, 5); Subtitle_ShowCaption('[thunder]');"),
              (Lines{"false24"}));
    ASSERT_EQ(subtitles.Entries().size(), 4u);
    EXPECT_EQ(subtitles.Entries()[0].text, "line3");
    // Subtitle_Show takes no duration or colour, so these are its defaults: three seconds and
    // white.
    EXPECT_FLOAT_EQ(subtitles.Entries()[0].duration, 3.0f);
    EXPECT_FLOAT_EQ(subtitles.Entries()[0].color.y, 1.0f) << "white";
    EXPECT_EQ(subtitles.Entries()[3].speaker, "Ann");
    // The second colour component tells the two apart: 0 for red, 1 for white.
    EXPECT_FLOAT_EQ(subtitles.Entries()[3].color.y, 0.0f);
    EXPECT_FLOAT_EQ(subtitles.fontSize, 40.0f);
    EXPECT_FALSE(settings.subtitlesEnabled) << "the record is not touched";
    // Set on the object itself. With the switch on, the same call as before now queues its
    // caption, for 2.5 seconds.
    subtitles.captionsEnabled = true;
    RunSnippet("Subtitle_ShowCaption('[thunder]');");
    EXPECT_TRUE(subtitles.Entries().back().isCaption);
    EXPECT_FLOAT_EQ(subtitles.Entries().back().duration, 2.5f);
    RunSnippet("Subtitle_Clear();");
    EXPECT_TRUE(subtitles.Entries().empty());
}

TEST_F(AccessibilityBindingsTest, TheAnnouncerQueuesWhileDisabledAndUrgentTextGoesFirst)
{
    // Both texts are queued while the announcer is off or about to be turned on, and enabling it
    // drops neither.
    EXPECT_EQ(RunSnippet("Announcer_Announce('door'); Trace('' + Announcer_IsEnabled());"
                         "Announcer_AnnounceHighPriority('fire'); Announcer_SetEnabled(true);"
                         "Trace('' + Announcer_IsEnabled());"),
              (Lines{"false", "true"}));
    ASSERT_EQ(announcer.Queue().size(), 2u);
    // 'fire' was announced second but stands first, because high priority is placed ahead of what
    // already waits.
    EXPECT_EQ(announcer.Queue()[0].text, "fire");
    EXPECT_EQ(announcer.Queue()[0].priority, Accessibility::AnnouncementPriority::WARNING);
    EXPECT_EQ(announcer.Queue()[1].priority, Accessibility::AnnouncementPriority::ACTION);
    RunSnippet("Announcer_Clear();");
    EXPECT_TRUE(announcer.Queue().empty());
}

TEST_F(AccessibilityBindingsTest, SaveRunsTheCallbackWhichOutlivesTheContexts)
{
    const std::filesystem::path file = root / "saved" / "accessibility.json";
    std::filesystem::create_directories(file.parent_path());
    int saves = 0;
    // The callback captures by reference, so it saves the record as it is at the moment of the
    // call, with the changes the script has just made.
    host.Services().saveAccessibility = [&]() {
        ++saves;
        AccessibilityFile::Save(file, settings);
    };
    RunSnippet("Accessibility_SetFlashingLights(false); Accessibility_SaveSettings();");
    EXPECT_EQ(saves, 1);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The script disallowed flashing lights, so the file holds the opposite word: disabled, true.
    EXPECT_NE(text.str().find("\"disableFlashingLights\": true"), std::string::npos) << text.str();

    // As at shutdown: the contexts go, the callback stays for the scripts' last methods.
    host.Services().accessibility = {};
    // With the views gone, setters do nothing and getters give defaults. The trace reads contrast
    // 1, font size 24, announcer false, strength 1 and flashing lights true. The last one differs
    // from the record, where they are disabled, so it cannot have come from there.
    host.Services().subtitles = nullptr;
    host.Services().announcer = nullptr;
    EXPECT_EQ(RunSnippet("Accessibility_SetContrast(5); Subtitle_SetEnabled(true); Announcer_Announce('x');"
                         "Trace('' + Accessibility_GetContrast() + Subtitle_GetFontSize() + Announcer_IsEnabled() +"
                         " Colorblind_GetStrength() + Accessibility_GetFlashingLights());"
                         "Accessibility_SaveSettings();"),
              (Lines{"124false1true"}));
    // The save still ran, and the contrast of 5 set without a view never reached the record, which
    // keeps its 1.
    EXPECT_EQ(saves, 2);
    EXPECT_FLOAT_EQ(settings.screenContrast, 1.0f);
    // An empty callback makes the save function do nothing, so scripts may call it at any time.
    host.Services().saveAccessibility = {};
    RunSnippet("Accessibility_SaveSettings();");
    EXPECT_EQ(saves, 2);
}

} // namespace
} // namespace Orvek::Scripting
