/*
 * These tests follow an accessibility document from its JSON text to the services that act on it.
 * The fixture sets up scene post-process values, lets the accessibility service read the text,
 * then runs the real splash rows that come after the reading, so a row missing from the player's
 * table shows up as a value that never arrived. The tests then look at the receiving ends:
 * subtitles, controller motion, canvases, alternative input, fonts, post-processing and the render
 * system. A World and render system must exist before the rows run, and a GUI context is optional.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <span>
#include <string>
#include <vector>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSystem.h"
#include "Accessibility/Announcer.h"
#include "Accessibility/AudioIndicatorSystem.h"
#include "Accessibility/FontLibrary.h"
#include "AccessibilityAidsService.h"
#include "AccessibilityService.h"
#include "ControllerService.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "GUI/SubtitleSystem.h"
#include "GUI/UICanvasSystem.h"
#include "GamePlayer.h"
#include "Physics/ControllerSystem.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "PostProcessService.h"
#include "Support/HeadlessGui.h"
#include "Support/LogCapture.h"
#include "UICanvasService.h"
#include "WorldService.h"

namespace {

/// The splash rows that hand the record on, from the first after the reading to the render system's.
std::span<const PlayerStep> HandOnRows()
{
    const std::span<const PlayerStep> splash = GetPlayerServiceTable().splash;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = 0; i < splash.size(); ++i) {
        // Held as a std::string so that == below compares characters and not addresses.
        const std::string name = splash[i].name;
        if (name == "accessibility settings") {
            // One past the reading row, because Apply does the reading itself with a document of
            // the test's choosing.
            first = i + 1;
        }
        if (name == "accessibility to the render system") {
            last = i;
        }
    }
    // The comparison is strict, so the range has to hold at least two rows. With the reading at
    // index 4 and the render system's row at 9, first is 5 and the span takes 9 - 5 + 1 = 5 rows,
    // both ends included.
    EXPECT_GT(last, first);
    return splash.subspan(first, last - first + 1);
}

/// A player with its World and (unstarted) render system, a document read as the splash reads it and the
/// hand-on rows run.
class AccessibilityApplyTest : public ::testing::Test {
protected:
    void SetUp() override { services.Get<WorldService>().CreateWorldAndRenderSystem(); }
    // The render system goes down before the World is destroyed, the reverse of their creation.
    void TearDown() override
    {
        services.Get<WorldService>().ShutdownRenderSystem();
        services.Get<WorldService>().DestroyWorld();
    }
    void Apply(const std::string& document)
    {
        // The scene's own wishes are set again on every call, before the rows run, so that a loop
        // of calls starts from the same state. The three effect flags add up to 3 when the scene
        // is left alone and to 0 when flashing is disabled, and a contrast of 2 shows whether the
        // file's value was multiplied in.
        services.Get<PostProcessService>().SceneSettings().filmGrainEnabled = 1;
        services.Get<PostProcessService>().SceneSettings().crtEnabled = 1;
        services.Get<PostProcessService>().SceneSettings().vhsEnabled = 1;
        services.Get<PostProcessService>().SceneSettings().contrast = 2.0f;
        services.Get<AccessibilityService>().ReadDocument(document);
        // A failed ASSERT returns only from Apply, which is why Apply is void. The calling test
        // goes on and its own expectations report the rest.
        ASSERT_TRUE(RunPlayerPhase(HandOnRows(), services, 0.0f));
    }

    // The order of these three members matters: the references below are bound from the player
    // while the fixture is constructed, so the player has to be declared first.
    GamePlayer player;
    PlayerServices& services = player.Services();
    AccessibilityAidsService& aids = services.Get<AccessibilityAidsService>();
};

TEST_F(AccessibilityApplyTest, EveryServiceGetsItsShareOfTheRecord)
{
    // Created before Apply because the font step sets ImGui's default font, which needs a current
    // context.
    Orvek::Testing::HeadlessGui gui;
    // The top-level switch and dwell keys carry other numbers than the alternativeInput block (2.5
    // against 0.75 for scanning, 2 against 0.5 for dwelling), so a mix-up between the canvases and
    // the alternative input system cannot pass unnoticed.
    Apply(R"({"subtitlesEnabled": true, "closedCaptionsEnabled": true, "subtitleFontSize": 30,
              "subtitleBgOpacity": 0.4, "subtitleSpeakerNames": false, "subtitleDirectionIndicators": true,
              "reducedMotion": true, "disableScreenShake": true, "disableFOVEffects": true, "invertMouseY": true,
              "fontScale": 2, "switchAccessEnabled": true, "switchScanSpeed": 2.5, "dwellClickEnabled": true,
              "dwellClickTime": 2, "stickyDragEnabled": true, "audioIndicatorsEnabled": true,
              "fontFamily": 1, "letterSpacing": 1, "wordSpacing": 2, "lineSpacing": 1.5,
              "colorblindMode": 3, "colorblindStrength": 0.5, "screenBrightness": 0.2, "screenContrast": 1.5,
              "disableFlashingLights": true,
              "alternativeInput": {"switchAccess": {"enabled": true, "scanSpeed": 0.75, "switchCount": 2},
                                   "eyeTracking": {"enabled": true, "dwellTime": 0.5, "smoothingFactor": 0.9},
                                   "headTracking": {"enabled": true, "sensitivity": 2, "invertX": true}}})");
    const Orvek::GUI::SubtitleSystem& subtitles = aids.Subtitles();
    EXPECT_TRUE(subtitles.subtitlesEnabled && subtitles.captionsEnabled && subtitles.showDirection);
    // The one subtitle flag set to false in the document, so a hand-on that merely switched
    // everything on would fail here.
    EXPECT_FALSE(subtitles.showSpeaker);
    EXPECT_FLOAT_EQ(subtitles.fontSize, 30.0f);
    EXPECT_FLOAT_EQ(subtitles.backgroundOpacity, 0.4f);

    const Orvek::Physics::ControllerMotionOptions& motion =
        services.Get<ControllerService>().System().GetMotionOptions();
    EXPECT_TRUE(motion.reducedMotion && motion.disableScreenShake && motion.disableFOVEffects && motion.invertMouseY);

    Orvek::GUI::UICanvasSystem& canvases = services.Get<UICanvasService>().Canvases();
    // The font scale of the record arrives at the canvases as the scale of the whole UI.
    EXPECT_FLOAT_EQ(canvases.uiScale, 2.0f);
    EXPECT_TRUE(canvases.reducedMotion && canvases.switchScanEnabled && canvases.dwellEnabled && canvases.stickyDrag);
    EXPECT_FLOAT_EQ(canvases.scanInterval, 2.5f);
    EXPECT_FLOAT_EQ(canvases.dwellTime, 2.0f);
    // An ASSERT, as the next line calls through it. The call has to end in the queue of the aids'
    // announcer, which proves that the canvases were wired to that very object, with ordinary
    // action priority.
    ASSERT_TRUE(canvases.announce);
    canvases.announce("Opened");
    ASSERT_EQ(aids.Announcer().Queue().size(), 1u);
    EXPECT_EQ(aids.Announcer().Queue().front().priority, Orvek::Accessibility::AnnouncementPriority::ACTION);

    EXPECT_TRUE(aids.AudioIndicators().enabled);
    const Orvek::Accessibility::AlternativeInputSystem& input = aids.AlternativeInput();
    EXPECT_TRUE(input.scanEnabled && input.dwellEnabled && input.headTrackingEnabled && input.headTrackingInvertX);
    // From the nested block: 0.75, not the top-level 2.5 that the canvases received.
    EXPECT_FLOAT_EQ(input.scanInterval, 0.75f);
    EXPECT_EQ(input.switchCount, 2);
    EXPECT_FLOAT_EQ(input.dwellTime, 0.5f);
    EXPECT_FLOAT_EQ(input.smoothing, 0.9f);
    EXPECT_FLOAT_EQ(input.headTrackingSensitivity, 2.0f);

    const Orvek::Accessibility::FontLibrary& fonts = aids.Fonts();
    // The chosen family is remembered as 1 even though the atlas has a single font and the default
    // falls back to that one.
    EXPECT_EQ(fonts.family, 1);
    EXPECT_TRUE(fonts.changed);
    EXPECT_FLOAT_EQ(fonts.letterSpacing, 1.0f);
    EXPECT_FLOAT_EQ(fonts.wordSpacing, 2.0f);
    EXPECT_FLOAT_EQ(fonts.lineSpacing, 1.5f);
    EXPECT_EQ(ImGui::GetIO().FontDefault, ImGui::GetIO().Fonts->Fonts[0]) << "one font: the first serves";

    const Orvek::ECS::PostProcessSettings& post = services.Get<PostProcessService>().EffectiveSettings();
    EXPECT_EQ(post.colorblindMode, 3u);
    EXPECT_FLOAT_EQ(post.colorblindStrength, 0.5f);
    EXPECT_FLOAT_EQ(post.contrast, 3.0f) << "the scene's 2 times the file's 1.5";
    // The flags are unsigned, so a sum of zero means that all three are off.
    EXPECT_EQ(post.filmGrainEnabled + post.crtEnabled + post.vhsEnabled, 0u);

    const Orvek::ECS::RenderSystem& render = *services.Get<WorldService>().RenderSystem();
    EXPECT_EQ(render.colorblindMode, 3u);
    EXPECT_FLOAT_EQ(render.colorblindStrength, 0.5f);
    // The render system gets the file's own numbers. Its contrast is 1.5, while the effective
    // post-process settings above hold the product with the scene's value, 3.0.
    EXPECT_FLOAT_EQ(render.brightness, 0.2f);
    EXPECT_FLOAT_EQ(render.contrast, 1.5f);
}

// With no keys the record keeps its defaults, and these must be neutral: the scene's contrast of 2
// is multiplied by 1 and stays 2, and the three effects stay on.
TEST_F(AccessibilityApplyTest, AnEmptyDocumentLeavesTheAidsOffAndTheSceneAsItAsked)
{
    Apply("{}");
    EXPECT_FALSE(aids.Subtitles().subtitlesEnabled);
    EXPECT_FALSE(aids.AudioIndicators().enabled);
    EXPECT_FALSE(aids.AlternativeInput().scanEnabled);
    EXPECT_FALSE(aids.AlternativeInput().dwellEnabled);
    EXPECT_FALSE(aids.Fonts().changed);
    const Orvek::ECS::PostProcessSettings& post = services.Get<PostProcessService>().EffectiveSettings();
    EXPECT_EQ(post.filmGrainEnabled + post.crtEnabled + post.vhsEnabled, 3u);
    EXPECT_FLOAT_EQ(post.contrast, 2.0f);
    EXPECT_EQ(services.Get<WorldService>().RenderSystem()->colorblindMode, 0u);
}

TEST_F(AccessibilityApplyTest, AColourModeOutsideZeroToSevenIsSavedAsReadButHandedOnAsOff)
{
    // The values just outside both ends of the range, and the largest the field can hold. As an
    // unsigned 32-bit number -1 becomes 4294967295, so the first and the last round end with the
    // same stored mode.
    for (const char* mode : {"-1", "8", "4294967295"}) {
        SCOPED_TRACE(mode);
        // A new capture for each round, so that the count below covers one Apply only. It has to
        // be exactly one message although two receivers are given the mode.
        Orvek::Testing::LogCapture log;
        Apply(std::string(R"({"colorblindMode": )") + mode + "}");
        EXPECT_EQ(log.Count("is not a mode (0 to 7)"), 1u);
        const auto& settings = services.Get<AccessibilityService>().Settings();
        // Parsed as long long because 4294967295 does not fit a 32-bit long. The cast then wraps
        // -1 in the same way as the stored field.
        EXPECT_EQ(settings.colorblindMode, static_cast<uint32_t>(std::stoll(mode)));
        EXPECT_EQ(services.Get<PostProcessService>().EffectiveSettings().colorblindMode, 0u);
        EXPECT_EQ(services.Get<WorldService>().RenderSystem()->colorblindMode, 0u);
    }
    Orvek::Testing::LogCapture log;
    // The highest mode still allowed. It also shows that the refusals before it leave nothing
    // behind that would keep the filter off.
    Apply(R"({"colorblindMode": 7})");
    EXPECT_FALSE(log.Contains("is not a mode"));
    EXPECT_EQ(services.Get<WorldService>().RenderSystem()->colorblindMode, 7u);
}

TEST_F(AccessibilityApplyTest, DyslexiaEndsWithTheFilesSpacingsAndWithoutAGuiTouchesNoAtlas)
{
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr) << "as after a failed GUI layer";
    Orvek::Testing::LogCapture log;
    Apply(R"({"dyslexiaFriendly": true, "fontFamily": 0, "letterSpacing": 0, "wordSpacing": 0, "lineSpacing": 1})");
    // The log proves that the dyslexia preset was applied first, with its wider spacings. The
    // file's own 0, 0 and 1 come after it and are the values that remain, so swapping the two
    // steps would fail the checks below.
    EXPECT_TRUE(log.Contains("(letter=2.0, word=4.0, line=1.5)"));
    const Orvek::Accessibility::FontLibrary& fonts = aids.Fonts();
    EXPECT_TRUE(fonts.changed);
    EXPECT_EQ(fonts.family, 0);
    EXPECT_FLOAT_EQ(fonts.letterSpacing, 0.0f);
    EXPECT_FLOAT_EQ(fonts.wordSpacing, 0.0f);
    EXPECT_FLOAT_EQ(fonts.lineSpacing, 1.0f);
}

} // namespace
