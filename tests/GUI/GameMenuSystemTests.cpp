/*
 * Drives the game menus through a GUI without a window and checks which ids they fire, which state
 * they move to and what they draw. RecordingMenus collects what the callbacks receive, while
 * HeadlessGui runs frames, activates items by window and label, and finds background shapes by
 * colour. A test sets a state, draws or presses something, then compares the recorded calls with
 * the state the menus report. The remaining tests check the quality presets and the resolution
 * list, which are plain functions.
 */
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <vector>

#include "GUI/GameMenuSystem.h"
#include "Input/InputActionMap.h"
#include "Support/HeadlessGui.h"

namespace {

using Orvek::GUI::GameMenuState;
using Orvek::GUI::GameMenuSystem;
using Orvek::GUI::GraphicsSettings;
using Orvek::Testing::HeadlessGui;

/// Menus whose callbacks only record what they were given.
struct RecordingMenus {
    RecordingMenus()
    {
        // The callbacks capture this, so the object has to stay where it was built; a copy or a
        // move would leave them writing to the old one.
        menus.SetActionCallback([this](const std::string& id) { fired.push_back(id); });
        menus.SetSettingsAppliedCallback([this](const GraphicsSettings& graphics, const Orvek::GUI::AudioSettings&) {
            applied.push_back(graphics);
        });
        menus.SetInputActionMap(&actions);
    }
    // The backdrop test compares its edges with this size.
    void Draw() { menus.Draw(1280.0f, 720.0f); }

    GameMenuSystem menus;
    Orvek::InputSystem::InputActionMap actions;
    std::vector<std::string> fired;
    std::vector<GraphicsSettings> applied;
};

TEST(GameMenuSystemTest, EveryItemFiresItsIdAndBackReturnsWhereTheMenuWasEntered)
{
    struct Case {
        std::vector<GameMenuState> states; ///< entered in this order
        const char* window;
        const char* item;
        const char* fired; ///< empty: none
        // Pressing an item such as Options or Resume only fires its id and leaves the state alone,
        // so whoever receives the id has to change the state. Back is the exception: it fires
        // nothing and moves to the return state by itself.
        GameMenuState after;
        GameMenuState returnState;
        size_t settingsApplied;
    };
    using S = GameMenuState;
    // Paused is the return state that new menus start with, which is why it appears even in rows
    // that only enter the main menu. Leaving the options applies the settings once; leaving How to
    // Play applies none.
    const Case cases[] = {
        {{S::MainMenu}, "##MainMenu", "New Game", "new_game", S::MainMenu, S::Paused, 0},
        {{S::MainMenu}, "##MainMenu", "Continue", "continue", S::MainMenu, S::Paused, 0},
        {{S::MainMenu}, "##MainMenu", "Options", "options", S::MainMenu, S::Paused, 0},
        {{S::MainMenu}, "##MainMenu", "How to Play", "how_to_play", S::MainMenu, S::Paused, 0},
        {{S::MainMenu}, "##MainMenu", "Quit", "quit", S::MainMenu, S::Paused, 0},
        {{S::Paused}, "##PauseMenu", "Resume", "resume", S::Paused, S::Paused, 0},
        {{S::Paused}, "##PauseMenu", "Restart", "restart", S::Paused, S::Paused, 0},
        {{S::Paused}, "##PauseMenu", "Options", "options", S::Paused, S::Paused, 0},
        {{S::Paused}, "##PauseMenu", "How to Play", "how_to_play", S::Paused, S::Paused, 0},
        {{S::Paused}, "##PauseMenu", "Quit to Menu", "quit_to_menu", S::Paused, S::Paused, 0},
        {{S::GameOver}, "##GameOver", "Restart", "game_over_restart", S::GameOver, S::Paused, 0},
        {{S::GameOver}, "##GameOver", "Main Menu", "game_over_menu", S::GameOver, S::Paused, 0},
        {{S::MainMenu, S::Options}, "##Options", "Back", "", S::MainMenu, S::MainMenu, 1},
        {{S::Paused, S::Options}, "##Options", "Back", "", S::Paused, S::Paused, 1},
        {{S::MainMenu, S::HowToPlay}, "##HowToPlay", "Back", "", S::MainMenu, S::MainMenu, 0},
        // Entered from the game-over screen, options keep the return state they had.
        {{S::MainMenu, S::HowToPlay, S::GameOver, S::Options}, "##Options", "Back", "", S::MainMenu, S::MainMenu, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " / " + c.item);
        // A new GUI and new menus for each case, so that no return state or recorded id carries
        // over.
        HeadlessGui gui;
        RecordingMenus recording;
        // In the last case, entering How to Play from the main menu stores MainMenu as the return
        // state. Going on through game over to the options does not replace it, so Back leads to
        // the main menu.
        for (const GameMenuState state : c.states) {
            if (state == S::GameOver) {
                // Game over is entered with its own call because it also needs the result, the
                // message and which buttons to show.
                recording.menus.ShowGameOver(false, "You fell", true, true);
            } else {
                recording.menus.SetState(state);
            }
        }
        gui.Activate(c.window, c.item, [&]() { recording.Draw(); });
        EXPECT_EQ(recording.fired, c.fired[0] ? std::vector<std::string>{c.fired} : std::vector<std::string>{});
        EXPECT_EQ(recording.menus.GetState(), c.after);
        EXPECT_EQ(recording.menus.GetReturnState(), c.returnState);
        EXPECT_EQ(recording.applied.size(), c.settingsApplied);
    }
}

TEST(GameMenuSystemTest, EnterOnTheMainMenuStartsANewGame)
{
    HeadlessGui gui;
    RecordingMenus recording;
    recording.menus.SetState(GameMenuState::MainMenu);
    for (int frame = 0; frame < 3; ++frame) {
        gui.Frame([&]() { recording.Draw(); }); // the window appears and takes the keyboard
    }
    gui.PressKey(ImGuiKey_Enter, [&]() { recording.Draw(); });
    // Exactly one entry: the opening frames must fire nothing, and the key press only once.
    EXPECT_EQ(recording.fired, (std::vector<std::string>{"new_game"}));
}

TEST(GameMenuSystemTest, AGameOverScreenWithoutButtonsShowsOnlyItsMessage)
{
    HeadlessGui gui;
    RecordingMenus recording;
    // The last two arguments turn off Restart and Main Menu, so the two activations below find
    // nothing to press.
    recording.menus.ShowGameOver(true, "Victory", false, false);
    gui.Activate("##GameOver", "Restart", [&]() { recording.Draw(); });
    gui.Activate("##GameOver", "Main Menu", [&]() { recording.Draw(); });
    EXPECT_TRUE(recording.fired.empty());
    EXPECT_TRUE(HeadlessGui::Background(IM_COL32(5, 15, 5, 220)).has_value()); // the win's shade
}

TEST(GameMenuSystemTest, MenusDrawTheBackdropAndUnknownStatesDrawNothing)
{
    HeadlessGui gui;
    RecordingMenus recording;
    recording.menus.SetState(GameMenuState::Paused);
    gui.Frame([&]() { recording.Draw(); });
    // The backdrop is a gradient, so its upper and lower colours are looked up separately.
    // Together they must reach from y = 0 down to 720 and across to 1280.
    const auto top = HeadlessGui::Background(IM_COL32(8, 10, 18, 100));
    const auto bottom = HeadlessGui::Background(IM_COL32(12, 12, 20, 180));
    ASSERT_TRUE(top && bottom);
    EXPECT_FLOAT_EQ(top->y0, 0.0f);
    EXPECT_FLOAT_EQ(bottom->y1, 720.0f);
    EXPECT_FLOAT_EQ(bottom->x1, 1280.0f);

    // The value 9 names no state. The frame before drew a backdrop, so the zero counts also show
    // that nothing of it remains.
    recording.menus.SetState(static_cast<GameMenuState>(9));
    gui.Frame([&]() { recording.Draw(); });
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
}

TEST(GameMenuSystemTest, QualityPresetsSetScaleEffectsAndShadows)
{
    struct Case {
        int32_t preset;
        float renderScale;
        bool bloom, fxaa, shadows;
        int32_t shadowQuality;
    };
    // Preset 7 is past the last one and must behave as 3, both in the values it sets and in the
    // number it stores.
    const Case cases[] = {
        {0, 0.5f, false, false, false, 0}, {1, 0.75f, false, true, true, 1}, {2, 1.0f, true, true, true, 2},
        {3, 1.0f, true, true, true, 3},    {7, 1.0f, true, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        GraphicsSettings settings;
        // No preset uses 1.7, so the check fails if the preset leaves the scale untouched.
        settings.renderScale = 1.7f;
        Orvek::GUI::ApplyQualityPreset(settings, c.preset);
        EXPECT_EQ(settings.qualityPreset, std::min(c.preset, 3));
        EXPECT_FLOAT_EQ(settings.renderScale, c.renderScale);
        EXPECT_EQ(settings.bloom, c.bloom);
        EXPECT_EQ(settings.fxaa, c.fxaa);
        EXPECT_EQ(settings.shadows, c.shadows);
        EXPECT_EQ(settings.shadowQuality, c.shadowQuality);
    }
}

TEST(GameMenuSystemTest, AResolutionOutsideTheListShowsTheDefaultRowAndKeepsItsValues)
{
    EXPECT_EQ(Orvek::GUI::ResolutionRowFor(1280, 720), 0);
    EXPECT_EQ(Orvek::GUI::ResolutionRowFor(3840, 2160), 5);
    // Neither 1024 x 768 nor 1920 x 1440 is in the list, so both get the default row 2.
    EXPECT_EQ(Orvek::GUI::ResolutionRowFor(1024, 768), 2);
    EXPECT_EQ(Orvek::GUI::ResolutionRowFor(1920, 1440), 2);
    EXPECT_STREQ(Orvek::GUI::kResolutions[2].label, "1920 x 1080 (1080p)");

    HeadlessGui gui;
    RecordingMenus recording;
    // The options then show row 2, which reads 1920 x 1080. Merely drawing that row must not write
    // its size back; three frames pass without any input to show this.
    recording.menus.Graphics().resolutionWidth = 1024;
    recording.menus.Graphics().resolutionHeight = 768;
    // The main menu is entered first so that the options have it as their return state.
    recording.menus.SetState(GameMenuState::MainMenu);
    recording.menus.SetState(GameMenuState::Options);
    for (int frame = 0; frame < 3; ++frame) {
        gui.Frame([&]() { recording.Draw(); });
    }
    EXPECT_EQ(recording.menus.Graphics().resolutionWidth, 1024);
    EXPECT_EQ(recording.menus.Graphics().resolutionHeight, 768);
}

TEST(GameMenuSystemTest, PagesWithoutAnActionMapSayWhyAndTheMenusStillWork)
{
    HeadlessGui gui;
    GameMenuSystem menus; // no callbacks, no action map
    menus.SetState(GameMenuState::MainMenu);
    menus.SetState(GameMenuState::HowToPlay);
    // Back has to change the state even though no action callback is set.
    gui.Activate("##HowToPlay", "Back", [&]() { menus.Draw(1280.0f, 720.0f); });
    EXPECT_EQ(menus.GetState(), GameMenuState::MainMenu);
    // One frame is enough here: the page has no bindings to list and must still draw.
    menus.SetState(GameMenuState::ControlsPage);
    gui.Frame([&]() { menus.Draw(1280.0f, 720.0f); });
    menus.SetState(GameMenuState::Options);
    // Leaving the options applies the settings, and with no callback set that step must be skipped
    // without harm.
    gui.Activate("##Options", "Back", [&]() { menus.Draw(1280.0f, 720.0f); });
    EXPECT_EQ(menus.GetState(), GameMenuState::MainMenu); // entered from a page: the earlier return state
}

} // namespace
