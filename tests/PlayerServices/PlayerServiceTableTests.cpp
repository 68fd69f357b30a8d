#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "GamePlayer.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "PlayerStepCalls.h"

namespace {

constexpr bool Built = true;
constexpr bool Later = false;
constexpr PlayerStepRuns Always = PlayerStepRuns::Always;
constexpr PlayerStepRuns Playing = PlayerStepRuns::WhilePlaying;

/// One step of a phase in the player's documented order; a step not built yet keeps its place, so a row added
/// later must land exactly there.
struct Expected {
    const char* name;
    bool built;
    PlayerStepRuns runs = Always;
};

// The phase orders of the player, every step of them, the ones still to come included.
const std::vector<Expected> kStartOrder = {
    {"starting", Built},
    {"content source", Built},
    {"renderer", Built},
    {"resize callback", Built},
    {"vsync", Built},
    {"frame-rate cap", Built},
    {"camera", Built},
    {"free-fly camera", Built},
    {"world and render system", Built},
    {"GUI layer", Built},
    {"menus", Built},
    {"script engine", Built},
    {"physics 3D", Built},
    {"physics 2D", Built},
    {"controllers", Built},
    {"flowers", Built},
    {"tweens", Built},
    {"state machines", Built},
    {"visual scripts", Built},
    {"behaviour trees", Built},
    {"AI controllers", Built},
    {"record and rewind", Built},
    {"save meta", Built},
    {"audio", Built},
    {"weather", Built},
    {"destruction", Built},
    {"streaming", Built},
    {"scene manager", Built},
    {"project file", Built},
    {"schemas", Built},
    {"network", Built},
    {"systems initialized", Built},
    {"splash pending", Built},
    {"crash info", Built},
    {"initialized", Built},
};

const std::vector<Expected> kSplashOrder = {
    {"splash cleared", Built},
    {"start scene", Built},
    // Ours: what the script services hand out exists before they are bound.
    {"post-processing", Built},
    {"MIDI input", Built},
    // Ours: the scripts and the graphs get one value.
    {"script services", Built},
    {"dialogue services", Built},
    {"accessibility settings", Built},
    // The hand-on of the accessibility record, in its order: subtitles, the canvases' announce hook, the
    // controllers' motion choices, the canvases' options, the indicators, fonts, post-processing, render system.
    {"accessibility to the subtitles", Built},
    {"accessibility to the controllers", Built},
    {"UI canvas hooks and options", Built},
    {"accessibility to the aids", Built},
    {"accessibility to the fonts", Built},
    {"accessibility on post-processing", Built},
    {"accessibility to the render system", Built},
    {"fluid particles", Built},
    {"wind to the render system", Built},
    {"curl noise", Built},
    {"audio graph attach", Built},
    {"gameplay switches", Built},
    {"quest flows", Built},
    // Ours: a path marked auto-play starts with the game.
    {"auto-play cinematics", Built},
    {"camera entity", Built},
    {"free-fly camera off", Built},
    {"2D collision rules", Built},
    {"visual scripts and behaviour trees", Built},
    {"auto-play tweens", Built},
    {"scripts", Built},
    {"main menu", Built},
    {"splash ended", Built},
};

const std::vector<Expected> kUpdateOrder = {
    {"fullscreen change", Built},
    // Ours: a restart asked for in the last frame's GUI runs before anything reads the World.
    {"level restart", Built},
    {"console toggle", Built},
    {"splash", Built},
    {"audio", Built},
    {"audio graph", Built},
    {"MIDI", Built},
    {"input actions", Built},
    {"escape", Built},
    {"animators", Built},
    // Ours: what the render system drew at a time step of 0 takes the frame's time here.
    {"sprite animations", Built},
    {"render system time", Built},
    // The gate: everything below runs only while a game is played.
    {"physics 3D", Built, Playing},
    {"physics 2D", Built, Playing},
    {"3D contacts", Built, Playing},
    {"controllers", Built, Playing},
    {"flowers", Built, Playing},
    {"free-fly camera", Built, Playing},
    {"scripts", Built, Playing},
    {"tweens", Built, Playing},
    {"state machines", Built, Playing},
    {"visual scripts", Built, Playing},
    {"behaviour trees", Built, Playing},
    {"AI controllers", Built, Playing},
    {"record and rewind", Built, Playing},
    {"dialogue", Built, Playing},
    {"cinematic cameras", Built, Playing},
    {"quests", Built, Playing},
    {"quest flows", Built, Playing},
    {"footsteps", Built, Playing},
    {"pools", Built, Playing},
    {"game events", Built, Playing},
    {"wind", Built, Playing},
    {"time of day", Built, Playing},
    {"seasons", Built, Playing},
    {"weather", Built, Playing},
    {"streaming", Built, Playing},
    {"destruction", Built, Playing},
    {"interactive water", Built, Playing},
    {"interactive water meshes", Built, Playing},
    {"3D water", Built, Playing},
    {"fluids", Built, Playing},
    {"fluid late pass", Built, Playing},
    {"curl noise", Built, Playing},
    {"particles", Built, Playing},
    {"post-processing inputs", Built, Playing},
    {"subtitles", Built, Playing},
    {"alternative input", Built, Playing},
    {"audio indicators", Built, Playing},
    {"announcer", Built, Playing},
    {"network", Built, Playing},
    {"auto-save", Built, Playing},
    {"game rules", Built, Playing},
    {"game over", Built, Playing},
    {"pending destroys", Built, Playing},
    {"resource regeneration", Built, Playing},
};

const std::vector<Expected> kRenderOrder = {
    {"begin frame", Built},
    {"camera", Built},
    {"split-screen viewports", Built},
    {"world update", Built},
    {"GUI begin", Built},
    {"menus", Built},
    {"dialogue box", Built},
    {"HUD widgets", Built},
    {"UI canvases", Built},
    {"content warning or overlays", Built},
    {"console", Built},
    {"GUI end", Built},
    {"end frame", Built},
};

const std::vector<Expected> kStopOrder = {
    {"shutting down", Built},
    {"crash info", Built},
    {"2D collision rules", Built},
    {"pools", Built},
    {"visual-script services", Built},
    {"dialogue", Built},
    {"dialogue, visual scripts and behaviour trees", Built},
    {"gameplay switches", Built},
    {"audio graph, curl noise, destruction, weather and audio", Built},
    {"streaming", Built},
    {"post-processing", Built},
    {"accessibility aids", Built},
    {"sound-played callback", Built},
    // Ours: every script service at once; the accessibility save stays for the scripts' last methods and goes
    // with the engine.
    {"script services", Built},
    {"prefab reader", Built},
    {"MIDI input", Built},
    {"scripts", Built},
    {"script engine", Built},
    {"save meta", Built},
    {"GUI textures", Built},
    {"GUI layer", Built},
    {"render system", Built},
    // Ours: the back-ends outlive the World until the player's destruction.
    {"physics forgets the world", Built},
    // Ours: the 2D back-end lets go of the World before it goes.
    {"physics 2D shuts down", Built},
    {"world", Built},
    {"cameras", Built},
    {"renderer", Built},
    {"pack", Built},
};

const std::vector<Expected> kReleaseOrder = {
    {"GUI layer", Built},
    {"streaming", Built},
    {"script services", Built},
    {"prefab reader", Built},
    {"sound-played callback", Built},
    {"scripts", Built},
    {"post-processing", Built},
    {"cameras", Built},
    {"physics 3D", Built},
    {"physics 2D", Built},
    {"world", Built},
    {"script engine", Built},
    {"renderer", Built},
};

// One row per service that scripts or graphs reach; the splash and a restart build the value from them in this order.
// clang-format off
const std::vector<Expected> kScriptServiceOrder = {
    {"world and render settings", Built},
    {"physics 3D", Built},
    {"physics 2D", Built},
    {"dialogue", Built},
    {"saves", Built},
    {"coroutines and events", Built},
    {"quests, cinematics and pools", Built},
    {"audio, audio graph and MIDI", Built},
    {"weather", Built},
    {"3D water", Built},
    {"destruction", Built},
    {"record and rewind", Built},
    {"scenes and streaming", Built},
    {"post-processing", Built},
    {"network", Built},
    {"HUD", Built},
    {"subtitles and announcer", Built},
    {"accessibility", Built},
    {"input actions", Built},
    {"localization", Built},
};
// clang-format on

// Ours: every service that keeps something per entity forgets it when a load replaces the World.
const std::vector<Expected> kWorldReplacedOrder = {
    {"deferred destroys", Built}, {"AI controllers", Built}, {"dialogue", Built},
    {"gameplay", Built},          {"audio", Built},          {"physics 3D", Built},
    {"physics 2D", Built},        {"controllers", Built},    {"flowers", Built},
    {"destruction", Built},       {"fluids", Built},         {"network", Built},
    {"streaming volumes", Built},
};

// New physics back-ends reach every holder of the old ones before the start scene loads again.
const std::vector<Expected> kRestartOrder = {
    {"physics 3D", Built},      {"physics 2D", Built},         {"record and rewind", Built}, {"controllers", Built},
    {"script services", Built}, {"2D collision rules", Built}, {"start scene", Built},
};

const std::vector<Expected> kGameplayOnOrder = {
    {"controllers", Built},
    {"flowers", Built},
    {"AI controllers", Built},
    {"HUD", Built},
    {"quests, footsteps and cinematic cameras", Built},
    {"streaming", Built},
};

const std::vector<Expected> kGameplayOffOrder = {
    {"AI controllers", Built},
    {"controllers", Built},
    {"flowers", Built},
    {"HUD", Built},
    {"quests, footsteps and cinematic cameras", Built},
};

/// Every row of the table is in the expected order, at a later place than the row before it, with the same gate;
/// every built step has its row, and a step still marked later has none.
void ExpectOrder(std::span<const PlayerStep> table, const std::vector<Expected>& expected)
{
    std::size_t previous = 0;
    bool first = true;
    std::vector<bool> seen(expected.size(), false);
    for (const PlayerStep& step : table) {
        std::size_t index = 0;
        while (index < expected.size() && std::string(expected[index].name) != step.name) {
            ++index;
        }
        if (index == expected.size()) {
            ADD_FAILURE() << "row \"" << step.name << "\" is not in the expected order";
            continue;
        }
        EXPECT_TRUE(first || index > previous)
            << "row \"" << step.name << "\" comes after \"" << expected[previous].name << "\" but belongs before it";
        EXPECT_TRUE(expected[index].built) << "row \"" << step.name << "\" exists: mark it built in the test";
        EXPECT_EQ(step.runs, expected[index].runs) << "row \"" << step.name << "\" has the wrong gate";
        seen[index] = true;
        previous = index;
        first = false;
    }
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_TRUE(!expected[index].built || seen[index])
            << "built step \"" << expected[index].name << "\" has no row";
    }
}

TEST(PlayerServiceTableTest, EveryPhaseRunsInTheDocumentedOrder)
{
    const PlayerServiceTable& table = GetPlayerServiceTable();
    {
        SCOPED_TRACE("start");
        ExpectOrder(table.start, kStartOrder);
    }
    {
        SCOPED_TRACE("splash");
        ExpectOrder(table.splash, kSplashOrder);
    }
    {
        SCOPED_TRACE("update");
        ExpectOrder(table.update, kUpdateOrder);
    }
    {
        SCOPED_TRACE("render");
        ExpectOrder(table.render, kRenderOrder);
    }
    {
        SCOPED_TRACE("shutdown");
        ExpectOrder(table.stop, kStopOrder);
    }
    {
        SCOPED_TRACE("release");
        ExpectOrder(table.release, kReleaseOrder);
    }
    {
        SCOPED_TRACE("world replaced");
        ExpectOrder(table.worldReplaced, kWorldReplacedOrder);
    }
    {
        SCOPED_TRACE("restart");
        ExpectOrder(table.restart, kRestartOrder);
    }
    {
        SCOPED_TRACE("gameplay on");
        ExpectOrder(table.gameplayOn, kGameplayOnOrder);
    }
    {
        SCOPED_TRACE("gameplay off");
        ExpectOrder(table.gameplayOff, kGameplayOffOrder);
    }
}

TEST(PlayerServiceTableTest, ScriptServicesAreOneValueThatEveryPathBindsOrClearsWhole)
{
    const PlayerServiceTable& table = GetPlayerServiceTable();
    std::vector<PlayerStep> rows;
    for (const PlayerScriptServiceRow& row : table.scriptServices) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.add, nullptr);
        rows.push_back({row.name, [](PlayerServices&, float) { return true; }});
    }
    ExpectOrder(rows, kScriptServiceOrder);
    // The splash and a restart hand the value over, and both ways out take it back: the release after an
    // exception forgets none.
    const auto runs = [](std::span<const PlayerStep> phase, PlayerStepFunction call) {
        return std::count_if(phase.begin(), phase.end(), [&](const PlayerStep& step) { return step.call == call; });
    };
    const PlayerStepFunction bindAll = Call<&BindScriptServices>;
    const PlayerStepFunction clearAll = Call<&ClearScriptServices>;
    EXPECT_EQ(runs(table.splash, bindAll), 1);
    EXPECT_EQ(runs(table.restart, bindAll), 1);
    EXPECT_EQ(runs(table.stop, clearAll), 1);
    EXPECT_EQ(runs(table.release, clearAll), 1);
}

// What the runner's test steps did, in order.
std::vector<std::string> g_Calls;

TEST(PlayerServiceTableTest, GatedStepsWaitForPlayAndAStepCanEndItsPhase)
{
    GamePlayer player; // services made, nothing started
    PlayerServices& services = player.Services();
    const PlayerStep steps[] = {
        {"first", [](PlayerServices&, float) { return g_Calls.push_back("first"), true; }},
        {"gated", [](PlayerServices&, float dt) { return g_Calls.push_back("gated " + std::to_string(dt)), true; },
         PlayerStepRuns::WhilePlaying},
        {"refuse", [](PlayerServices&, float) { return g_Calls.push_back("refuse"), false; }},
        {"never", [](PlayerServices&, float) { return g_Calls.push_back("never"), true; }},
    };

    g_Calls.clear();
    services.State().gameStarted = false; // the main menu: the game waits
    EXPECT_FALSE(RunPlayerPhase(steps, services, 2.0f));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first", "refuse"}));

    g_Calls.clear();
    services.State().gameStarted = true;
    EXPECT_FALSE(RunPlayerPhase(steps, services, 2.0f));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first", "gated " + std::to_string(2.0f), "refuse"}));
}

TEST(PlayerServiceTableTest, PlayerThatNeverStartedShutsDownAndUpdatesNothing)
{
    GamePlayer player;
    player.Update(0.016f);
    player.Render();
    EXPECT_FALSE(player.IsInitialized());
    player.Shutdown(); // every step finds its object missing
    EXPECT_FALSE(player.IsInitialized());
}

} // namespace
