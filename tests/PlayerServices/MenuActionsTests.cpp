/*
 * Drives MenuService without a window and checks what it leaves behind: the menu state,
 * PlayerState, the mouse capture and the sound volumes. A menu id goes through OnMenuAction, which
 * changes menus, game and mouse at once but only records a restart in pendingRestart; settings go
 * through OnSettingsApplied to the sound service. The players are made but not started, so they
 * have no GUI layer or renderer. Mouse capture belongs to Orvek::Input and outlives a player, so
 * the tests that change it end by releasing it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Audio/SimpleAudio.h"
#include "AudioService.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "GUI/GameMenuSystem.h"
#include "GamePlayer.h"
#include "MenuService.h"
#include "MenuSettings.h"
#include "Platform/Input.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "PostProcessService.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedInputDevice.h"
#include "WorldService.h"

namespace {

using Orvek::GUI::GameMenuState;

// Each row goes from a starting state through one id to the state after it, so it also pins what
// the id must leave alone. Ids match exactly: New_Game and the empty id change nothing, the latter
// even with the game paused and the mouse captured.
TEST(MenuActionsTest, EachIdSetsTheMenusTheGameAndTheMouse)
{
    using S = GameMenuState;
    struct Case {
        const char* id;
        S menuBefore;
        bool startedBefore;
        S menuAfter;
        bool startedAfter;
        bool captured; ///< the mouse starts uncaptured, except where noted by capturedBefore
        // Only a row that starts captured can show a release: quit_to_menu goes from true to
        // false, while options would read false either way.
        bool capturedBefore;
        RestartRequest restart;
    };
    const Case cases[] = {
        {"new_game", S::MainMenu, false, S::None, true, true, false, RestartRequest::None},
        {"continue", S::MainMenu, false, S::None, true, true, false, RestartRequest::None},
        {"resume", S::Paused, true, S::None, true, true, false, RestartRequest::None},
        {"options", S::MainMenu, false, S::Options, false, false, false, RestartRequest::None},
        {"how_to_play", S::Paused, true, S::HowToPlay, true, false, false, RestartRequest::None},
        // The restart waits for the next update; the menus close and the mouse is taken at once.
        {"restart", S::Paused, true, S::None, true, true, false, RestartRequest::Menu},
        {"game_over_restart", S::GameOver, true, S::None, true, true, false, RestartRequest::Menu},
        {"quit_to_menu", S::Paused, true, S::MainMenu, false, false, true, RestartRequest::None},
        {"game_over_menu", S::GameOver, true, S::MainMenu, false, false, true, RestartRequest::None},
        {"quit", S::MainMenu, false, S::MainMenu, false, false, false, RestartRequest::None}, // no window here
        {"New_Game", S::MainMenu, false, S::MainMenu, false, false, false, RestartRequest::None},
        {"", S::Paused, true, S::Paused, true, true, true, RestartRequest::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh player for each row keeps gameStarted and pendingRestart of one row out of the
        // next; the capture is global, so it is set by hand.
        GamePlayer player;
        PlayerServices& services = player.Services();
        MenuService& menus = services.Get<MenuService>();
        menus.Menus().SetState(c.menuBefore);
        services.State().gameStarted = c.startedBefore;
        Orvek::Input::SetMouseCaptured(c.capturedBefore);
        menus.OnMenuAction(c.id);
        EXPECT_EQ(menus.Menus().GetState(), c.menuAfter);
        EXPECT_EQ(services.State().gameStarted, c.startedAfter);
        EXPECT_EQ(Orvek::Input::IsMouseCaptured(), c.captured);
        EXPECT_EQ(services.State().pendingRestart, c.restart);
    }
    Orvek::Input::SetMouseCaptured(false);
}

TEST(MenuActionsTest, TheGameRunsOnlyWithNoMenuOpenAndAGameStarted)
{
    GamePlayer player;
    PlayerServices& services = player.Services();
    MenuService& menus = services.Get<MenuService>();
    const auto played = [&]() { return GetPlayerServiceTable().gameIsPlayed(services); };
    menus.Menus().SetState(GameMenuState::MainMenu);
    EXPECT_FALSE(played());
    menus.OnMenuAction("new_game");
    EXPECT_TRUE(played());
    menus.Menus().SetState(GameMenuState::Paused);
    EXPECT_FALSE(played()) << "a started game waits behind an open menu";
    // quit_to_menu clears gameStarted and opens the main menu, so the true answer below needs
    // continue to undo both.
    menus.OnMenuAction("quit_to_menu");
    menus.OnMenuAction("continue"); // starts again without touching the scene
    EXPECT_TRUE(played());
    Orvek::Input::SetMouseCaptured(false);
}

TEST(MenuActionsTest, WithoutAGuiLayerTheSplashStartsTheGameAndEscapeOpensNothing)
{
    Orvek::Testing::ScopedScriptedInput input;
    GamePlayer player; // never started: no GUI layer
    PlayerServices& services = player.Services();
    MenuService& menus = services.Get<MenuService>();
    menus.ShowMainMenu();
    EXPECT_FALSE(menus.IsOpen()) << "an invisible main menu would hold the game for ever";
    EXPECT_TRUE(services.State().gameStarted);

    input.device.keys.insert(256); // Escape
    // Update polls the device, so the key has to be in the set before it and HandleEscape has to
    // come after it. With a GUI layer, Escape in a running game would pause it.
    Orvek::Input::Update();
    menus.HandleEscape();
    EXPECT_FALSE(menus.IsOpen()) << "nobody could see or close the pause menu";
    EXPECT_TRUE(GetPlayerServiceTable().gameIsPlayed(services));
    Orvek::Input::SetMouseCaptured(false);
}

// "Back" without a renderer (here never started) changes the sound alone: no fullscreen request, no field of
// view, no post-processing or shadow choice, no log line, with or without a render system.
TEST(MenuActionsTest, WithoutARendererSettingsChangeOnlyTheSound)
{
    // Both rounds lack a renderer; the second adds a World and a render system to show that the
    // shadow settings stay untouched there too.
    for (const bool withRenderSystem : {false, true}) {
        SCOPED_TRACE(withRenderSystem ? "render system, no renderer" : "nothing started");
        GamePlayer player;
        PlayerServices& services = player.Services();
        if (withRenderSystem) {
            services.Get<WorldService>().CreateWorldAndRenderSystem();
        }
        // These values differ from what the checks expect afterwards, so one that slipped through
        // would show: fullscreen true against false, a field of view of 75 against an override of
        // 0, shadows off against still on.
        Orvek::GUI::GraphicsSettings graphics;
        graphics.fullscreen = true;
        graphics.fieldOfView = 75.0f;
        graphics.bloom = false;
        graphics.shadows = false;
        graphics.shadowQuality = 0;
        Orvek::GUI::AudioSettings audio;
        audio.musicMuted = true;
        audio.masterVolume = 0.5f;
        audio.sfxVolume = 0.25f;
        audio.voiceVolume = 0.75f;
        // A copy, not a reference, or the comparison with post further down would hold the
        // settings against themselves.
        const Orvek::ECS::PostProcessSettings before = services.Get<PostProcessService>().EffectiveSettings();
        Orvek::Testing::LogCapture log;
        services.Get<MenuService>().OnSettingsApplied(graphics, audio);
        EXPECT_FLOAT_EQ(services.Get<MenuService>().AppliedVolumes().music, 0.0f);
        // The sound service takes them at once.
        Orvek::Audio::SimpleAudio& sound = services.Get<AudioService>().Audio();
        EXPECT_FLOAT_EQ(sound.GetMasterVolume(), 0.5f);
        EXPECT_FLOAT_EQ(sound.GetChannelVolume(Orvek::ECS::AudioChannel::Music), 0.0f);
        EXPECT_FLOAT_EQ(sound.GetChannelVolume(Orvek::ECS::AudioChannel::SFX), 0.25f);
        EXPECT_FLOAT_EQ(sound.GetChannelVolume(Orvek::ECS::AudioChannel::Voice), 0.75f);
        // No volume for the UI channel is given above, and it stays at 1 while the others change.
        EXPECT_FLOAT_EQ(sound.GetChannelVolume(Orvek::ECS::AudioChannel::UI), 1.0f);
        EXPECT_FALSE(services.State().fullscreenChangePending);
        EXPECT_FALSE(services.State().requestedFullscreen);
        EXPECT_FLOAT_EQ(services.State().fieldOfViewOverride, 0.0f);
        const Orvek::ECS::PostProcessSettings& post = services.Get<PostProcessService>().EffectiveSettings();
        EXPECT_EQ(post.bloomEnabled, before.bloomEnabled);
        EXPECT_EQ(post.fxaaEnabled, before.fxaaEnabled);
        if (withRenderSystem) {
            const Orvek::ECS::RenderSystem& renderSystem = *services.Get<WorldService>().RenderSystem();
            EXPECT_TRUE(renderSystem.GetSettings().shadowsEnabled);
            EXPECT_FALSE(renderSystem.ShadowSettingsChanged());
            // Only after the last use of renderSystem, which refers to the object shut down here;
            // the World goes after it.
            services.Get<WorldService>().ShutdownRenderSystem();
            services.Get<WorldService>().DestroyWorld();
        }
        EXPECT_EQ(log.Count("Settings applied"), 0u);
    }
}

// The four volumes all differ, so a channel that took another's value would fail. A mute puts 0 in
// place of its own volume only: with musicMuted, 0.9, 0.8, 0.7, 0.6 become 0.9, 0, 0.7, 0.6.
TEST(MenuActionsTest, MutedChannelsPlayAtZero)
{
    struct Case {
        bool masterMuted, musicMuted, sfxMuted, voiceMuted;
        ChannelVolumes expected;
    };
    const Case cases[] = {
        {false, false, false, false, {0.9f, 0.8f, 0.7f, 0.6f}},
        {false, true, false, false, {0.9f, 0.0f, 0.7f, 0.6f}},
        {true, false, false, false, {0.0f, 0.8f, 0.7f, 0.6f}}, // the channels keep theirs under the master
        {false, false, true, true, {0.9f, 0.8f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // Filled by position, the four volumes and then the four mute flags in the same order, so
        // reordering the members of AudioSettings could mix the channels up without a compile
        // error.
        Orvek::GUI::AudioSettings audio{0.9f, 0.8f, 0.7f, 0.6f, c.masterMuted, c.musicMuted, c.sfxMuted, c.voiceMuted};
        const ChannelVolumes volumes = VolumesFromSettings(audio);
        EXPECT_FLOAT_EQ(volumes.master, c.expected.master);
        EXPECT_FLOAT_EQ(volumes.music, c.expected.music);
        EXPECT_FLOAT_EQ(volumes.sfx, c.expected.sfx);
        EXPECT_FLOAT_EQ(volumes.voice, c.expected.voice);
    }
}

TEST(MenuActionsTest, ShadowQualityPicksTheMapSizeAndAnythingElseGives2048)
{
    // From 0 to 3 the size doubles at each step, from 512 to 4096. 4 does not go on to 8192 but
    // falls back to 2048, as do the negatives down to INT32_MIN, so a check of the upper bound
    // alone would not be enough.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 512u},  {1, 1024u}, {2, 2048u},  {3, 4096u},
                                                  {4, 2048u}, {7, 2048u}, {-1, 2048u}, {INT32_MIN, 2048u}};
    for (const auto& [quality, size] : cases) {
        EXPECT_EQ(ShadowResolutionForQuality(quality), size) << quality;
    }
}

} // namespace
